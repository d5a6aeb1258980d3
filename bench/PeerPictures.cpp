// Writes the 4000 x 3000 pictures that the side-by-side measurements open
// and save (tools/peer-compare), the same ones the benchmarks make in
// memory:
//   noise.png    a gradient under coarse grain, opaque
//   field.png    the same around a flat field that a fill changes
//   drawing.png  strokes on white
//   photo.jpg    the noise picture as a JPEG of quality 90
//   huge.png     16000 x 16000, the drawing's kind (only with --huge)
//
//   bench/PeerPictures FOLDER [--huge]
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/ImageEncoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

#include <cstdio>
#include <random>

using platform::CanvasBitmap;

namespace {

constexpr int W = 4000;
constexpr int H = 3000;

QImage grain(int w, int h, const QRect& field)
{
    QImage canvas = CanvasBitmap::make(w, h);
    std::mt19937 random(11);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(canvas.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int g = int(random() % 48);
            const auto sample = [&](int base) { return std::uint8_t((base + g) % 256); };
            row[x] = field.contains(x, y) ? CanvasBitmap::pack(250, 250, 250, 255)
                                          : CanvasBitmap::pack(sample(x * 255 / w), sample(y * 255 / h),
                                                               sample((x + y) * 255 / (w + h)), 255);
        }
    }
    return canvas;
}

QImage drawing(int w, int h)
{
    QImage canvas = CanvasBitmap::make(w, h);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    std::mt19937 random(3);
    for (int i = 0; i < 400; ++i) {
        painter.setPen(QPen(QColor(int(random() % 256), int(random() % 256), int(random() % 256)),
                            1 + int(random() % 40) * w / W));
        painter.drawLine(int(random() % unsigned(w)), int(random() % unsigned(h)), int(random() % unsigned(w)),
                         int(random() % unsigned(h)));
    }
    return canvas;
}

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
    const QImage noise = grain(W, H, QRect());
    bool ok = write(folder, "noise.png", noise, "png", 0.8);
    ok = write(folder, "photo.jpg", noise, "jpg", 0.9) && ok;
    ok = write(folder, "field.png", grain(W, H, QRect(200, 200, W - 400, H - 400)), "png", 0.8) && ok;
    ok = write(folder, "drawing.png", drawing(W, H), "png", 0.8) && ok;
    if (argc > 2 && QByteArray(argv[2]) == "--huge")
        ok = write(folder, "huge.png", drawing(16000, 16000), "png", 0.8) && ok;
    return ok ? 0 : 1;
}
