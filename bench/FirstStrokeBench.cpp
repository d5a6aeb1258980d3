// The first pencil stroke after a picture is opened, beside a later stroke
// of the same length on the same picture, at 4000 x 4000 and 16000 x 16000.
// Each iteration opens the picture afresh (a PNG file, through the open
// command, as the user does), lets the window settle, then draws the two
// strokes through the canvas, each from the press until the window has
// nothing left to do and its deferred work (a second later) is done too.
// Per stroke, the mean over the iterations of:
// - cpu_ms: processor time of the whole process (every thread), getrusage;
// - faults: minor page faults of the process, getrusage: what a stroke
//   costs more where a fault is dear (a virtual machine);
// - KiB: the memory the stroke added: anonymous pages plus the pages of the
//   memory files the pictures live in, as the kernel counts them (with
//   transparent huge pages as the machine has them);
// and first_over_later, the ratio of the two strokes' processor times.
// Run it pinned, with two cores:
//   taskset -c 6,7 bench/FirstStrokeBench
#include "KZOverlayView.h"
#include "KZToolboxController.h"
#include "SWDocument.h"
#include "SWImageDataSource.h"
#include "SWPaintView.h"

#include "platform/appkit/DocumentController.h"
#include "platform/appkit/DocumentWindow.h"
#include "support/BenchMain.h"
#include "support/SettleEvents.h"
#include "../tests/support/ProcessMemory.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A flat blue picture, written row by row (a 16000 x 16000 one never lies
// in memory whole here).
bool writeFlatPng(const QString& path, int side)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, png_uint_32(side), png_uint_32(side), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(std::size_t(side) * 3);
        for (int x = 0; x < side; ++x) {
            row[std::size_t(x) * 3] = 20;
            row[std::size_t(x) * 3 + 1] = 120;
            row[std::size_t(x) * 3 + 2] = 220;
        }
        for (int y = 0; y < side; ++y)
            png_write_row(png, row.data());
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

struct Usage {
    double cpuMs;
    long faults;
    long memoryKiB;
};

Usage usageNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_minflt + usage.ru_majflt, processMemoryKiB(getpid())};
}

// Handles events until the window has nothing left to do, then for a second
// more, so that work deferred to a quiet moment is done too. The second is
// waited out, not polled: the processor time then is the program's own.
void settleFully()
{
    settleEvents();
    QEventLoop quiet;
    QTimer::singleShot(1000, &quiet, &QEventLoop::quit);
    quiet.exec();
    settleEvents();
}

void mouse(SWDocument* document, QEvent::Type type, const QPointF& picture, Qt::MouseButtons buttons)
{
    QWidget* canvas = document->overlayView();
    const SWPaintView* view = document->paintView();
    const QPointF local = canvas->mapFromGlobal(view->mapToGlobal(picture * view->viewScale()));
    QMouseEvent event(type, local, canvas->mapTo(canvas->window(), local), canvas->mapToGlobal(local), Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
}

// A short stroke from `from`, 40 pixels to the right and 10 down, in 20
// moves, each handled as it comes; what it cost until everything settled.
Usage stroke(SWDocument* document, QPointF from)
{
    const Usage before = usageNow();
    mouse(document, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 20; ++i) {
        mouse(document, QEvent::MouseMove, from + QPointF(2.0 * i, 0.5 * i), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    mouse(document, QEvent::MouseButtonRelease, from + QPointF(40, 10), Qt::NoButton);
    settleFully();
    const Usage after = usageNow();
    return {after.cpuMs - before.cpuMs, after.faults - before.faults, after.memoryKiB - before.memoryKiB};
}

void firstStroke(benchmark::State& state)
{
    const int side = int(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("flat.png"));
    if (!writeFlatPng(path, side)) {
        state.SkipWithError("the picture was not written");
        return;
    }
    auto& documents = platform::DocumentController::shared();
    documents.setDocumentFactory([] { return new SWDocument; });
    Usage first{0, 0, 0};
    Usage later{0, 0, 0};
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString error;
        auto* document = static_cast<SWDocument*>(documents.openDocument(path, true, &error));
        if (!document) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        if (document->window())
            document->window()->resize(1600, 1000);
        while (document->isReading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        document->toolboxController()->setCurrentTool(QStringLiteral("Brush"));
        document->toolboxController()->setLineWidth(4);
        settleFully();
        state.ResumeTiming();
        const Usage a = stroke(document, QPointF(100, 100));
        const Usage b = stroke(document, QPointF(100, 300));
        state.PauseTiming();
        first = {first.cpuMs + a.cpuMs, first.faults + a.faults, first.memoryKiB + a.memoryKiB};
        later = {later.cpuMs + b.cpuMs, later.faults + b.faults, later.memoryKiB + b.memoryKiB};
        ++count;
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settleEvents();
        state.ResumeTiming();
    }
    const double n = std::max(1, count);
    state.counters["first_cpu_ms"] = first.cpuMs / n;
    state.counters["later_cpu_ms"] = later.cpuMs / n;
    state.counters["first_over_later"] = later.cpuMs > 0 ? first.cpuMs / later.cpuMs : 0;
    state.counters["first_faults"] = double(first.faults) / n;
    state.counters["later_faults"] = double(later.faults) / n;
    state.counters["first_KiB"] = double(first.memoryKiB) / n;
    state.counters["later_KiB"] = double(later.memoryKiB) / n;
}

} // namespace

BENCHMARK(firstStroke)->Name("FirstStroke")->Arg(4000)->Iterations(6)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(firstStroke)->Name("FirstStroke")->Arg(16000)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runToolBenchmarks<QApplication>(argc, argv, {{QStringLiteral("UndoLevels"), 128}});
}
