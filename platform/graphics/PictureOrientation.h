#pragma once

#include <QImage>
#include <QSize>

namespace platform {

// How the stored rows and columns of a picture lie in the picture as it is
// meant to be seen, by the numbers TIFF's Orientation tag and a JPEG's EXIF
// block give it: 1 rows from the top, columns from the left (as stored);
// 2 mirrored left to right; 3 turned half round; 4 mirrored top to bottom;
// 5 to 8 on its side, a stored row being a column of the picture (5: the
// picture mirrored along its diagonal, 6: turned a quarter clockwise, 7: the
// other diagonal, 8: a quarter anticlockwise).
class PictureOrientation {
public:
    PictureOrientation() = delete;

    static constexpr int Upright = 1;

    static bool isKnown(int orientation) { return orientation >= 1 && orientation <= 8; }
    static bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }
    // The size of the picture as it is seen, from its stored size.
    static QSize shownSize(QSize stored, int orientation)
    {
        return swapsSides(orientation) ? stored.transposed() : stored;
    }

    // Puts the stored picture into canvas (a canvas bitmap of shownSize())
    // as it is meant to be seen. Rows are gathered a band at a time and
    // written to the canvas's memory file when it has one (see
    // CanvasBitmap::writeRows()). False when the memory for a band or the
    // file's room cannot be had.
    static bool place(const QImage& stored, int orientation, QImage& canvas);
};

} // namespace platform
