// Writes the 4000 x 3000 pictures that the side-by-side measurements open
// and save (tools/peer-compare), the same ones the benchmarks make in
// memory:
//   noise.png    a gradient under coarse grain, opaque
//   field.png    the same around a flat field that a fill changes
//   drawing.png  strokes on white
//   photo.jpg    the noise picture as a JPEG of quality 90
//   huge.png     16000 x 16000, the drawing's kind (only with --huge)
//   huge-field.png  16000 x 16000, grain around a flat field that covers
//                most of it (only with --huge)
//
//   bench/PeerPictures FOLDER [--huge]
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/ImageEncoder.h"
#include "support/BenchPictures.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

constexpr int W = 4000;
constexpr int H = 3000;

bool write(const QDir& folder, const char* name, const QImage& picture, const char* type, double quality)
{
    const bool ok = platform::ImageEncoder::writeFile(folder.filePath(QString::fromLatin1(name)), picture,
                                                      QString::fromLatin1(type), quality, 0);
    std::printf("%s %s\n", name, ok ? "written" : "NOT written");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--huge]\n", argv[0]);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    const QImage noise = grainPicture(QSize(W, H));
    bool ok = write(folder, "noise.png", noise, "png", 0.8);
    ok = write(folder, "photo.jpg", noise, "jpg", 0.9) && ok;
    ok = write(folder, "field.png", grainPicture(QSize(W, H), QRect(200, 200, W - 400, H - 400)), "png", 0.8) && ok;
    ok = write(folder, "drawing.png", drawingPicture(QSize(W, H)), "png", 0.8) && ok;
    if (argc > 2 && QByteArray(argv[2]) == "--huge") {
        ok = write(folder, "huge.png", drawingPicture(QSize(16000, 16000)), "png", 0.8) && ok;
        ok = write(folder, "huge-field.png", grainPicture(QSize(16000, 16000), QRect(200, 200, 15600, 15600)), "png",
                   0.8)
            && ok;
    }
    return ok ? 0 : 1;
}
