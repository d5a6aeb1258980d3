#pragma once

#include <QByteArray>

#include <zlib.h>

// A grey PNG that declares width x height pixels in a few kilobytes
// (its rows are all zero), written chunk by chunk as the format says.
inline QByteArray declaredPng(int width, int height)
{
    // Numbers are 32 bits, most significant byte first.
    const auto word = [](quint32 value) {
        QByteArray out;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char(value >> shift);
        return out;
    };
    const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        const QByteArray body = type + data;
        return word(quint32(data.size())) + body
            + word(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    };
    QByteArray header = word(quint32(width)) + word(quint32(height));
    header += QByteArray("\x08\x00\x00\x00\x00", 5); // 8-bit grey, no interlace
    const QByteArray row(width + 1, '\0'); // filter byte, then the pixels
    z_stream z {};
    deflateInit(&z, 9);
    QByteArray packed;
    char out[65536];
    for (int y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = y < height ? uInt(row.size()) : 0;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, y < height ? Z_NO_FLUSH : Z_FINISH);
            packed.append(out, qsizetype(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", QByteArray());
}
