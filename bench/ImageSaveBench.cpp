// Saving a 4000 x 3000 picture as PNG until the file is complete (written
// and renamed into place), with the program's encoder and, beside it, the
// way it used to be written (the toolkit's image writer on the canvas), so
// one run compares the two. Reported: the file's size in MB, the minor page
// faults of the save and the peak of resident memory it added (MiB).
//
// SaveToFile/type/side: the program's PNG (0) and JPEG (1) saves of grain
// 4000 x 3000 and 8000 x 8000, as a save writes them: the file goes out as
// it is made, so the memory it adds does not grow with the picture.
//
// range(0): the picture: 0 noise-like (a gradient under coarse grain,
// opaque), 1 the same with every alpha, 2 a drawing (strokes on white).
// range(1): 1 the program's encoder, 0 the toolkit's writer.
//
// Pin it to the cores to compare on, and interleave the two:
//   taskset -c 2,3 bench/ImageSaveBench --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
#include "platform/graphics/CanvasBitmap.h"
#include "platform/graphics/ImageEncoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "support/BenchMain.h"
#include "support/SaveCost.h"
#include "support/BenchPictures.h"


namespace {

constexpr int W = 4000;
constexpr int H = 3000;

QImage picture(int kind)
{
    if (kind == 2)
        return drawingPicture(QSize(W, H));
    return grainPicture(QSize(W, H), QRect(), kind == 1);
}

// What the program did before: the toolkit's PNG writer on the canvas, into
// memory, then the file.
bool toolkitSave(const QImage& canvas, const QString& path)
{
    QImage image = canvas;
    const int dpm = platform::CanvasBitmap::dotsPerMeterFromPixelPerPoint(0);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            return false;
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

void savePng(benchmark::State& state)
{
    const QImage canvas = picture(int(state.range(0)));
    const bool program = state.range(1) != 0;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    const SaveCost cost;
    for (auto _ : state) {
        const bool saved = program ? platform::ImageEncoder::writeFile(path, canvas, QStringLiteral("png"), 0.8, 0)
                                   : toolkitSave(canvas, path);
        if (!saved) {
            state.SkipWithError("not saved");
            return;
        }
    }
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
    state.counters["minor_faults"] = double(cost.minorFaults());
    state.counters["peak_rise_MiB"] = cost.peakRiseMiB();
}

void saveToFile(benchmark::State& state)
{
    const bool jpeg = state.range(0) != 0;
    const QSize size = state.range(1) == 0 ? QSize(W, H) : QSize(8000, 8000);
    const QImage canvas = grainPicture(size);
    const QString type = jpeg ? QStringLiteral("jpg") : QStringLiteral("png");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.") + type);
    const SaveCost cost;
    for (auto _ : state) {
        if (!platform::ImageEncoder::writeFile(path, canvas, type, 0.85, 0)) {
            state.SkipWithError("not saved");
            return;
        }
    }
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
    state.counters["minor_faults"] = double(cost.minorFaults());
    state.counters["peak_rise_MiB"] = cost.peakRiseMiB();
}

} // namespace

BENCHMARK(savePng)
    ->Name("SavePng4000x3000/picture/program")
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(saveToFile)
    ->Name("SaveToFile/type/side")
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runToolBenchmarks(argc, argv);
}
