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
// Beside each time, the minor page faults per encode (`faults`, from
// getrusage): a first touch of a page, dear on a virtual machine.
//
// EncodeJpegSnapshot4000x3000/route: the grain picture as a save encodes
// it: a document's picture in its memory file, adopted by an undo
// checkpoint, and the snapshot of it that the save reads while the window
// goes on. range(0): 0 the rows read where the snapshot maps them (let go
// of strip by strip), 1 copied from the memory file (what a save does).
//
//   taskset -c 6,7 bench/JpegSaveBench --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/CanvasCheckpoint.h"
#include "platform/graphics/ImageEncoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "support/BenchMain.h"
#include "support/BenchPictures.h"
#include "support/ProcessCost.h"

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
    const ProcessCost before = ProcessCost::now();
    for (auto _ : state) {
        data = program ? programEncode(canvas, quality) : toolkitEncode(canvas, quality);
        if (data.isEmpty()) {
            state.SkipWithError("not encoded");
            return;
        }
    }
    state.counters["faults"] = double((ProcessCost::now() - before).faults) / double(state.iterations());
    state.counters["file_MB"] = double(data.size()) / 1e6;
    const QByteArray other = program ? toolkitEncode(canvas, quality) : programEncode(canvas, quality);
    state.counters["same_pixels"] = QImage::fromData(data, "jpeg") == QImage::fromData(other, "jpeg");
}

// The grain picture in a memory file of its own, adopted by a checkpoint,
// as a document holds it once its history has begun.
struct Adopted {
    QImage live;
    std::unique_ptr<platform::CanvasCheckpoint> checkpoint;
};

Adopted& adopted()
{
    static Adopted held = [] {
        Adopted a;
        const QImage& grain = picture(0);
        a.live = platform::CanvasBitmap::makePicture(grain.size());
        for (int y = 0; y < grain.height(); ++y)
            std::memcpy(a.live.scanLine(y), grain.constScanLine(y), std::size_t(grain.bytesPerLine()));
        a.checkpoint = platform::CanvasCheckpoint::adopt(a.live);
        return a;
    }();
    return held;
}

void encodeSnapshot(benchmark::State& state)
{
    Adopted& a = adopted();
    const bool copied = state.range(0) != 0;
    // The file goes into memory made ready once, so that only the encode's
    // own faults are counted.
    QByteArray data;
    data.reserve(qsizetype(16) << 20);
    std::memset(data.data(), 0, std::size_t(data.capacity()));
    ProcessCost cost;
    for (auto _ : state) {
        state.PauseTiming();
        // A save takes its snapshot on the main thread before the encode.
        const QImage snapshot = a.checkpoint ? a.checkpoint->snapshot() : QImage();
        if (snapshot.isNull()) {
            state.SkipWithError("no snapshot: no memory file on this system");
            return;
        }
        const ProcessCost start = ProcessCost::now();
        state.ResumeTiming();
        data.resize(0); // keeps its room
        const platform::ByteSink sink = [&data](const char* bytes, std::size_t count) {
            data.append(bytes, qsizetype(count));
            return true;
        };
        const auto rowsRead = [&snapshot](int from, int to) {
            platform::CanvasCheckpoint::letGoOfRows(snapshot, from, to);
        };
        const auto copyRows = [&snapshot](int from, int to, uchar* into) {
            return platform::CanvasCheckpoint::readSnapshotRows(snapshot, from, to, into);
        };
        if (!platform::ImageEncoder::encode(snapshot, QStringLiteral("jpg"), 0.8, 0, sink, nullptr, rowsRead,
                                            copied ? copyRows : std::function<bool(int, int, uchar*)>())) {
            state.SkipWithError("not encoded");
            return;
        }
        state.PauseTiming();
        const ProcessCost used = ProcessCost::now() - start;
        cost.faults += used.faults;
        cost.cpuSeconds += used.cpuSeconds;
        state.ResumeTiming();
    }
    state.counters["faults"] = double(cost.faults) / double(state.iterations());
    state.counters["cpu_ms"] = cost.cpuSeconds * 1e3 / double(state.iterations());
    state.counters["file_MB"] = double(data.size()) / 1e6;
    state.counters["same_pixels"] = QImage::fromData(data, "jpeg") == QImage::fromData(programEncode(picture(0), 80), "jpeg");
}

} // namespace

BENCHMARK(encodeSnapshot)
    ->Name("EncodeJpegSnapshot4000x3000/route")
    ->DenseRange(0, 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(encodeJpeg)
    ->Name("EncodeJpeg4000x3000/picture/quality/program")
    ->ArgsProduct({{0, 1, 2}, {80, 90}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runToolBenchmarks(argc, argv);
}
