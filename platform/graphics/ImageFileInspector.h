#pragma once

#include <QByteArrayView>
#include <QPointF>
#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// Reads the structure of an image file without decoding its pixels, for two
// things the decoders do not tell us:
// - whether the file is cut short (some decoders fill a truncated picture
//   with grey and report success);
// - the resolution the file declares, and whether it declares one at all
//   (a decoded image carries a default resolution either way);
// - the size of pictures whose reader decodes before it knows the size,
//   or allocates more than the size it reports (a GIF's screen).
// A file whose chunks or blocks declare more data than it holds counts as
// cut short, so that it is refused before a decoder allocates what the
// declaration asks for.
// Every read is bounds-checked: the input is untrusted.
class ImageFileInspector {
public:
    enum class Kind { Unknown, Png, Jpeg, Gif, Bmp, Tiff, Mng };

    // A picture's size as the file states it. The sides go as far as the
    // format's fields do (a TIFF's to 4,294,967,295), far past any picture
    // the program holds, so the area is worked out in 64 bits.
    struct DeclaredSize {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool isEmpty() const { return width == 0 || height == 0; }
        std::uint64_t area() const { return std::uint64_t(width) * height; }
        // Sides past the largest int are cut to it.
        QSize toSize() const;
        friend bool operator==(const DeclaredSize& a, const DeclaredSize& b) = default;
        friend bool operator==(const DeclaredSize& a, const QSize& b) { return a.toSize() == b && b.isValid(); }
    };

    struct Result {
        Kind kind = Kind::Unknown;
        // False when the data ends before the picture's data does.
        bool complete = true;
        // Declared resolution in dots per metre (x, y), when the file has one.
        std::optional<QPointF> dotsPerMeter;
        // The size of the picture the file declares, for the formats read
        // by readers of the program's own (BMP, GIF: its logical screen,
        // JPEG, PNG, TIFF: its first picture) and those whose Qt reader cannot tell the size before
        // decoding (MNG: the largest of its pictures).
        std::optional<DeclaredSize> declaredSize;
        // How a JPEG's stored picture is meant to be seen: the orientation
        // its EXIF block gives (see PictureOrientation), 1 when it has none,
        // a damaged one or one of no known value. The declared size above is
        // already the size as seen. (A TIFF's reader reads its own.)
        int orientation = 1;
    };

    // How far a JPEG is read. Whole: through its entropy-coded data to its
    // end marker, so that a cut is found without decoding (a walk through
    // the whole file). UpToPixels: up to its first scan, for a caller whose
    // decoder finds a cut by itself; complete then stays true.
    enum class Depth { Whole, UpToPixels };

    static Result inspect(QByteArrayView data, Depth depth = Depth::Whole);
    // The same for a PNG file, read through read(offset, into, most) (the
    // bytes read, or -1) a few bytes at a time; nothing when the file is no
    // PNG.
    static std::optional<Result> inspectPngFile(const std::function<qint64(std::uint64_t, char*, qint64)>& read,
                                                std::uint64_t size);
};

} // namespace platform
