// Encoding a 4000 x 3000 picture as JPEG, into memory, with the program's
// encoder and, beside it, the way it used to be written (the picture laid
// over white into a copy, then the toolkit's image writer), so one run
// compares the two. Reported: the file's size in MB, and same_pixels = 1
// when both files decode (by the toolkit's reader) to the same pixels: the
// encoder settings did not change.
//
// range(0): the picture: 0 noise-like (a gradient under coarse grain,
// opaque), 1 the same with every alpha, 2 a drawing (strokes on white).
// range(1): the quality in percent. range(2): 1 the program's encoder,
// 0 the toolkit's writer.
//
//   taskset -c 6,7 bench/JpegSaveBench --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/ImageEncoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "support/BenchMain.h"
#include "support/BenchPictures.h"

namespace {

constexpr int W = 4000;
constexpr int H = 3000;

const QImage& picture(int kind)
{
    static const QImage pictures[3] = {grainPicture(QSize(W, H)), grainPicture(QSize(W, H), QRect(), true),
                                       drawingPicture(QSize(W, H))};
    return pictures[kind];
}

// What the program did before.
QByteArray toolkitEncode(const QImage& canvas, int quality)
{
    QImage flat(canvas.size(), QImage::Format_RGB32);
    for (int y = 0; y < canvas.height(); ++y) {
        const std::uint8_t* in = canvas.constScanLine(y);
        auto* out = reinterpret_cast<std::uint32_t*>(flat.scanLine(y));
        for (int x = 0; x < canvas.width(); ++x, in += 4) {
            const int lift = 255 - in[3];
            out[x] = 0xFF000000u | std::uint32_t(std::min(255, in[0] + lift)) << 16
                     | std::uint32_t(std::min(255, in[1] + lift)) << 8 | std::uint32_t(std::min(255, in[2] + lift));
        }
    }
    const int dpm = platform::CanvasBitmap::dotsPerMeterFromPixelPerPoint(0);
    flat.setDotsPerMeterX(dpm);
    flat.setDotsPerMeterY(dpm);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    return writer.write(flat) ? data : QByteArray();
}

QByteArray programEncode(const QImage& canvas, int quality)
{
    return platform::ImageEncoder::encode(canvas, QStringLiteral("jpg"), quality / 100.0, 0);
}

void encodeJpeg(benchmark::State& state)
{
    const QImage& canvas = picture(int(state.range(0)));
    const int quality = int(state.range(1));
    const bool program = state.range(2) != 0;
    QByteArray data;
    for (auto _ : state) {
        data = program ? programEncode(canvas, quality) : toolkitEncode(canvas, quality);
        if (data.isEmpty()) {
            state.SkipWithError("not encoded");
            return;
        }
    }
    state.counters["file_MB"] = double(data.size()) / 1e6;
    const QByteArray other = program ? toolkitEncode(canvas, quality) : programEncode(canvas, quality);
    state.counters["same_pixels"] = QImage::fromData(data, "jpeg") == QImage::fromData(other, "jpeg");
}

} // namespace

BENCHMARK(encodeJpeg)
    ->Name("EncodeJpeg4000x3000/picture/quality/program")
    ->ArgsProduct({{0, 1, 2}, {80, 90}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runToolBenchmarks(argc, argv);
}
