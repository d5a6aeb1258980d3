// Opening a 4000 x 3000 picture, beside the bare decode of the same file
// by the library under the program's reader, in one run:
// - BareJpegDecode: libjpeg-turbo alone, the file in memory, RGBA rows into
//   a fresh buffer of the picture's size;
// - BarePngDecode: libpng's own whole-picture reader, the same way;
// - ReadJpeg / ReadPng: the program's reader alone (what the decoding thread
//   of an open runs), from the file into the canvas bitmap;
// - OpenJpeg / OpenPng: the open command of the program until its window has
//   nothing left to do (the picture decoded on its thread, in the canvas
//   and painted in a 1600 x 1000 window).
// The ratio of an open to its bare decode is what the program adds. The
// picture is noise-like (a gradient under coarse grain); the JPEG is
// written at quality 0.9. Run it pinned, with two cores (the decode has a
// thread of its own), interleaved:
//   taskset -c 6,7 bench/OpenPictureBench --benchmark_enable_random_interleaving=true
#include "SWDocument.h"
#include "SWImageDataSource.h"

#include "platform/appkit/DocumentController.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/ImageEncoder.h"
#include "support/BenchMain.h"
#include "support/BenchPictures.h"
#include "support/SettleEvents.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int W = 4000;
constexpr int H = 3000;

using Clock = std::chrono::steady_clock;

// The two files, written once for the whole run.
struct Files {
    Files()
    {
        const QImage picture = grainPicture(QSize(W, H), QRect(200, 200, W - 400, H - 400));
        jpeg = folder.filePath(QStringLiteral("picture.jpg"));
        png = folder.filePath(QStringLiteral("picture.png"));
        written = platform::ImageEncoder::writeFile(jpeg, picture, QStringLiteral("jpg"), 0.9, 0)
            && platform::ImageEncoder::writeFile(png, picture, QStringLiteral("png"), 0.8, 0);
    }
    QTemporaryDir folder;
    QString jpeg;
    QString png;
    bool written = false;
};

Files& files()
{
    static Files made;
    return made;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void skipMemory(j_decompress_ptr, long) {}
void noop(j_decompress_ptr) {}
boolean endOfData(j_decompress_ptr) { return FALSE; }

// libjpeg-turbo's decode of the whole file, held in memory, to RGBA.
bool bareJpeg(const QByteArray& data)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_source_mgr source{};
    source.next_input_byte = reinterpret_cast<const JOCTET*>(data.constData());
    source.bytes_in_buffer = std::size_t(data.size());
    source.init_source = noop;
    source.fill_input_buffer = endOfData;
    source.skip_input_data = skipMemory;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = noop;
    cinfo.src = &source;
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const std::size_t rowBytes = std::size_t(cinfo.output_width) * 4;
    std::unique_ptr<unsigned char[]> pixels(new unsigned char[rowBytes * cinfo.output_height]);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.get() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const bool whole = cinfo.output_width == JDIMENSION(W) && cinfo.output_height == JDIMENSION(H);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.get());
    return whole;
}

// libpng's own whole-picture reader, to RGBA.
bool barePng(const QByteArray& data)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.constData(), std::size_t(data.size())))
        return false;
    image.format = PNG_FORMAT_RGBA;
    std::unique_ptr<unsigned char[]> pixels(new unsigned char[PNG_IMAGE_SIZE(image)]);
    const bool read = png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.get());
    return read && image.width == W && image.height == H;
}

enum class Kind { Jpeg, Png };

QString pathOf(Kind kind)
{
    return kind == Kind::Jpeg ? files().jpeg : files().png;
}

void bareDecode(benchmark::State& state, Kind kind)
{
    if (!files().written) {
        state.SkipWithError("the pictures were not written");
        return;
    }
    const QByteArray data = contents(pathOf(kind));
    const auto decode = kind == Kind::Jpeg ? bareJpeg : barePng;
    for (auto _ : state) {
        if (!decode(data)) {
            state.SkipWithError("the picture did not decode");
            return;
        }
    }
}

void readPicture(benchmark::State& state, Kind kind)
{
    if (!files().written) {
        state.SkipWithError("the pictures were not written");
        return;
    }
    const QString path = pathOf(kind);
    for (auto _ : state) {
        const platform::ImageDecoder::Result result = platform::ImageDecoder::readFile(path);
        if (result.image.size() != QSize(W, H)) {
            state.SkipWithError("the picture did not decode");
            return;
        }
    }
}

Clock::time_point settle()
{
    return settleEvents();
}

void open(benchmark::State& state, Kind kind)
{
    const QString path = pathOf(kind);
    if (!files().written) {
        state.SkipWithError("the pictures were not written");
        return;
    }
    auto& documents = platform::DocumentController::shared();
    documents.setDocumentFactory([] { return new SWDocument; });
    std::vector<double> settled;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        QString error;
        auto* document = static_cast<SWDocument*>(documents.openDocument(path, true, &error));
        if (!document) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        if (document->window())
            document->window()->resize(1600, 1000);
        // The window shows at once; the picture follows from its thread.
        while (document->isReading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto t1 = settle();
        settled.push_back(std::chrono::duration<double>(t1 - t0).count());
        state.SetIterationTime(settled.back());
        state.PauseTiming();
        const bool read = document->dataSource() && document->dataSource()->canvasSize() == QSizeF(W, H);
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
        state.ResumeTiming();
        if (!read) {
            state.SkipWithError("the picture was not read");
            return;
        }
    }
    std::sort(settled.begin(), settled.end());
    if (!settled.empty()) {
        state.counters["settled_median_ms"] = settled[settled.size() / 2] * 1e3;
        state.counters["settled_min_ms"] = settled.front() * 1e3;
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const auto& [kind, name] : {std::pair{Kind::Jpeg, "Jpeg"}, std::pair{Kind::Png, "Png"}}) {
        const std::string suffix = std::string(name) + "4000x3000";
        benchmark::RegisterBenchmark(("Bare" + std::string(name) + "Decode4000x3000").c_str(), bareDecode, kind)
            ->Iterations(8)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Read" + suffix).c_str(), readPicture, kind)
            ->Iterations(8)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Open" + suffix).c_str(), open, kind)
            ->Iterations(8)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return runToolBenchmarks<QApplication>(argc, argv, {{QStringLiteral("UndoLevels"), 128}});
}
