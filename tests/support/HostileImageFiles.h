#pragma once

// Damaged and hostile picture files, built byte by byte, for the tests of
// the readers and of the program that opens and pastes them.

#include <QByteArray>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace hostile {

inline void putLE16(QByteArray& b, std::uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

inline void putLE32(QByteArray& b, std::uint32_t v)
{
    putLE16(b, v & 0xFFFF);
    putLE16(b, v >> 16);
}

// A little-endian TIFF of one strip (all its rows) of one byte, one bit a
// pixel (a size libtiff can work out for the largest sides), whose first picture
// declares width x height.
inline QByteArray tiffDeclaring(std::uint32_t width, std::uint32_t height)
{
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type; // 3 SHORT, 4 LONG
        std::uint32_t value;
    };
    constexpr std::uint32_t kEntries = 9;
    constexpr std::uint32_t kDataAt = 8 + 2 + kEntries * 12 + 4;
    const Entry entries[kEntries] = {
        {256, 4, width},   {257, 4, height}, {258, 3, 1},       {259, 3, 1}, {262, 3, 1},
        {273, 4, kDataAt}, {277, 3, 1},      {278, 4, 0xFFFFFFFFu}, {279, 4, 1},
    };
    QByteArray b("II*\0", 4);
    putLE32(b, 8);
    putLE16(b, kEntries);
    for (const Entry& e : entries) {
        putLE16(b, e.tag);
        putLE16(b, e.type);
        putLE32(b, 1);
        putLE32(b, e.value); // a SHORT sits in the low half, as in a little-endian file
    }
    putLE32(b, 0);
    b.append('\x80');
    return b;
}

inline void putBE32(QByteArray& b, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char((v >> shift) & 0xFF));
}

inline std::uint32_t crc32Of(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG of one 8-bit RGBA pixel whose header is followed by a chunk of
// the given type that declares length bytes and holds only the few that
// follow it (its checksum never comes).
inline QByteArray pngWithChunkDeclaring(const char* type, std::uint32_t length, const QByteArray& start)
{
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    QByteArray header("IHDR");
    putBE32(header, 1);
    putBE32(header, 1);
    header.append("\x08\x06\x00\x00\x00", 5);
    putBE32(b, 13);
    b += header;
    putBE32(b, crc32Of(header));
    putBE32(b, length);
    b.append(type, 4);
    return b + start;
}

// An 8-bit BMP of 4 x 2 pixels with a palette of 256 entries, its header
// of headerBytes (the fields of the 40-byte one, then zeros) declaring
// colorsUsed colours.
inline QByteArray bmp(std::uint32_t headerBytes, std::uint32_t colorsUsed)
{
    constexpr std::uint32_t kPaletteBytes = 256 * 4;
    const QByteArray pixels("\x01\x02\x03\x04\x04\x03\x02\x01", 8);
    const std::uint32_t offset = 14 + headerBytes + kPaletteBytes;
    QByteArray b("BM");
    putLE32(b, offset + std::uint32_t(pixels.size()));
    putLE32(b, 0);
    putLE32(b, offset);
    putLE32(b, headerBytes);
    putLE32(b, 4);
    putLE32(b, 2);
    putLE16(b, 1);
    putLE16(b, 8);
    putLE32(b, 0); // no compression
    putLE32(b, std::uint32_t(pixels.size()));
    putLE32(b, 2835);
    putLE32(b, 2835);
    putLE32(b, colorsUsed);
    putLE32(b, 0);
    b.append(QByteArray(qsizetype(14 + headerBytes) - b.size(), '\0'));
    for (int i = 0; i < 256; ++i)
        b.append(QByteArray(1, char(i)) + char(255 - i) + char(i / 2) + '\0');
    return b + pixels;
}

// An animated GIF of width x height whose frames each fill the screen with
// one colour of the global table (four at most), with the extension that
// makes it loop. Each frame has a graphic control with a delay of 0, or
// none at all (no delay given).
inline QByteArray gifAnimationWithoutDelays(int width, int height, const std::vector<QRgb>& frameColours, bool zeroDelays)
{
    QByteArray b("GIF89a");
    putLE16(b, std::uint32_t(width));
    putLE16(b, std::uint32_t(height));
    b.append(QByteArray("\x81\x00\x00", 3)); // a global table of four colours
    for (int i = 0; i < 4; ++i) {
        const QRgb c = i < int(frameColours.size()) ? frameColours[std::size_t(i)] : 0;
        b.append(char(qRed(c)));
        b.append(char(qGreen(c)));
        b.append(char(qBlue(c)));
    }
    b.append(QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
    for (int frame = 0; frame < int(frameColours.size()); ++frame) {
        if (zeroDelays)
            b.append(QByteArray("\x21\xF9\x04\x00\x00\x00\x00\x00", 8));
        b.append(char(0x2C));
        putLE16(b, 0);
        putLE16(b, 0);
        putLE16(b, std::uint32_t(width));
        putLE16(b, std::uint32_t(height));
        b.append('\0');
        // Codes of 3 bits: a clear code (4) before every two indices keeps
        // the decoder's table, and so the width, from growing.
        QByteArray packed;
        std::uint32_t bits = 0;
        int count = 0;
        const auto put = [&](std::uint32_t code) {
            bits |= code << count;
            count += 3;
            while (count >= 8) {
                packed.append(char(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        for (int i = 0; i < width * height; ++i) {
            if (i % 2 == 0)
                put(4);
            put(std::uint32_t(frame));
        }
        put(5); // end
        if (count > 0)
            packed.append(char(bits & 0xFF));
        b.append('\x02'); // minimum code size
        for (qsizetype at = 0; at < packed.size(); at += 255) {
            const QByteArray piece = packed.mid(at, 255);
            b.append(char(piece.size()));
            b.append(piece);
        }
        b.append('\0');
    }
    b.append(char(0x3B));
    return b;
}

} // namespace hostile
