// What the user waits for in a document window on a 4000 x 3000 picture,
// from the event until the window has nothing left to do (the event loop
// has nothing left to handle: every repaint and every piece of work
// queued by the event is done):
// - the end of a 200-point pencil stroke: from the mouse release;
// - undo of a flood fill that changed most of the picture: from Ctrl+Z;
// - that flood fill itself: from the mouse press;
// - zoom from 100 % to 800 % with the view's scale pop-up: from the choice.
// (Opening a picture is OpenPictureBench's.)
// Beside the times, per iteration: the page faults ("faults") and the
// processor time of all threads ("cpu_ms") until settled.
// Events go to the canvas the way the window delivers them (the key is
// offered as a shortcut first, so the menu's Undo takes it). The picture is
// noise-like (a gradient under coarse grain) around a flat field that the
// fill changes. Run it pinned: taskset -c 2,3 bench/DocumentSettleBench
#include "KZOverlayView.h"
#include "KZToolboxController.h"
#include "SWDocument.h"
#include "SWImageDataSource.h"
#include "SWMainMenu.h"
#include "SWPaintView.h"
#include "SWScalingScrollView.h"
#include "SWToolbox.h"

#include "platform/appkit/DocumentController.h"
#include "platform/appkit/DocumentWindow.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/CanvasBitmap.h"
#include "support/BenchMain.h"
#include "support/BenchPictures.h"
#include "support/ProcessCost.h"
#include "support/SettleEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int W = 4000;
constexpr int H = 3000;
const QRect Field(200, 200, W - 400, H - 400);

using Clock = std::chrono::steady_clock;

void paintPicture(QImage& image)
{
    const QImage picture = grainPicture(QSize(W, H), Field);
    for (int y = 0; y < H; ++y)
        std::memcpy(image.scanLine(y), picture.constScanLine(y), std::size_t(W) * 4);
}

Clock::time_point settle()
{
    return settleEvents();
}

struct Window {
    Window()
    {
        document = new SWDocument;
        platform::DocumentController::shared().addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        document->window()->resize(1600, 1000);
        document->window()->setMenuBar(SWMainMenu::build(document->window()));
        document->resizeToSize(QSizeF(W, H), false);
        paintPicture(document->dataSource()->mainImage());
        // The history's first look at the picture (a copy of it) is made
        // here, not in the first measured step.
        document->handleUndoWithImageData();
        document->paintView()->update();
        settle();
    }
    ~Window()
    {
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget* canvas() const { return document->overlayView(); }
    QPointF at(const QPointF& picture) const
    {
        const SWPaintView* view = document->paintView();
        return canvas()->mapFromGlobal(view->mapToGlobal(picture * view->viewScale()));
    }
    void mouse(QEvent::Type type, const QPointF& picture, Qt::MouseButtons buttons)
    {
        const QPointF local = at(picture);
        QMouseEvent event(type, local, canvas()->mapTo(canvas()->window(), local), canvas()->mapToGlobal(local),
                          Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &event);
    }
    void key(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
        if (!QApplication::sendEvent(canvas(), &override) || !override.isAccepted()) {
            QKeyEvent down(QEvent::KeyPress, key, modifiers);
            QApplication::sendEvent(canvas(), &down);
        }
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(canvas(), &up);
    }

    SWDocument* document;
};

double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    const auto middle = samples.begin() + std::ptrdiff_t(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

// Means and, for a machine that other work shares, the median iteration:
// one iteration that waited for the processor moves the mean alone.
void report(benchmark::State& state, const std::vector<double>& returned, const std::vector<double>& settled,
            const std::vector<ProcessCost>& costs = {})
{
    const auto mean = [](const std::vector<double>& samples) {
        double sum = 0;
        for (double sample : samples)
            sum += sample;
        return sum / double(std::max<std::size_t>(1, samples.size()));
    };
    if (!returned.empty())
        state.counters["event_returns_ms"] = mean(returned) * 1e3;
    state.counters["settled_ms"] = mean(settled) * 1e3;
    state.counters["settled_median_ms"] = median(settled) * 1e3;
    // The least the machine allowed: on a busy one, the steadiest figure.
    state.counters["settled_min_ms"] = settled.empty() ? 0 : *std::min_element(settled.begin(), settled.end()) * 1e3;
    if (!costs.empty()) {
        std::vector<double> faults, cpu;
        for (const ProcessCost& cost : costs) {
            faults.push_back(double(cost.faults));
            cpu.push_back(cost.cpuSeconds);
        }
        state.counters["faults"] = mean(faults);
        state.counters["faults_median"] = median(faults);
        state.counters["cpu_ms"] = mean(cpu) * 1e3;
    }
}

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Times what the user does: until its events return, and until the
// screen has settled after them.
template <class Action>
void timeUntilSettled(std::vector<double>& returned, std::vector<double>& settled, std::vector<ProcessCost>& costs,
                      const Action& action)
{
    const ProcessCost before = ProcessCost::now();
    const auto t0 = Clock::now();
    action();
    const auto t1 = Clock::now();
    const auto t2 = settle();
    costs.push_back(ProcessCost::now() - before);
    returned.push_back(seconds(t0, t1));
    settled.push_back(seconds(t0, t2));
}

void strokeEnd(benchmark::State& state)
{
    Window window;
    window.document->toolboxController()->setCurrentTool(QStringLiteral("Brush"));
    window.document->toolboxController()->setLineWidth(4);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> step(-24.0, 24.0);
    std::vector<double> returned, settled;
    std::vector<ProcessCost> costs;
    for (auto _ : state) {
        state.PauseTiming();
        QPointF p(W / 2.0, H / 2.0);
        window.mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
        for (int i = 1; i < 200; ++i) {
            p = QPointF(std::clamp(p.x() + step(random), 0.0, double(W - 1)),
                        std::clamp(p.y() + step(random), 0.0, double(H - 1)));
            window.mouse(QEvent::MouseMove, p, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        settle();
        state.ResumeTiming();
        timeUntilSettled(returned, settled, costs, [&] { window.mouse(QEvent::MouseButtonRelease, p, Qt::NoButton); });
    }
    report(state, returned, settled, costs);
}

void fillUndo(benchmark::State& state)
{
    Window window;
    window.document->toolboxController()->setCurrentTool(QStringLiteral("Fill"));
    std::vector<double> returned, settled;
    std::vector<ProcessCost> costs;
    int colour = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.document->toolboxController()->setForegroundColor(QColor(20 + colour++ % 200, 40, 200));
        const QPointF inside = Field.center();
        window.mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
        window.mouse(QEvent::MouseButtonRelease, inside, Qt::NoButton);
        settle();
        state.ResumeTiming();
        timeUntilSettled(returned, settled, costs, [&] { window.key(Qt::Key_Z, Qt::ControlModifier); });
    }
    if (window.document->dataSource()->mainImage().pixel(Field.center()) != qRgb(250, 250, 250))
        state.SkipWithError("the fill was not undone");
    report(state, returned, settled, costs);
}

void fill(benchmark::State& state)
{
    Window window;
    window.document->toolboxController()->setCurrentTool(QStringLiteral("Fill"));
    std::vector<double> returned, settled;
    std::vector<ProcessCost> costs;
    int colour = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.document->toolboxController()->setForegroundColor(QColor(20 + colour++ % 200, 40, 200));
        settle();
        state.ResumeTiming();
        const QPointF inside = Field.center();
        timeUntilSettled(returned, settled, costs, [&] {
            window.mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
            window.mouse(QEvent::MouseButtonRelease, inside, Qt::NoButton);
        });
        state.PauseTiming();
        window.key(Qt::Key_Z, Qt::ControlModifier);
        settle();
        state.ResumeTiming();
    }
    if (window.document->dataSource()->mainImage().pixel(Field.center()) != qRgb(250, 250, 250))
        state.SkipWithError("the fill was not undone");
    report(state, returned, settled, costs);
}

void zoom(benchmark::State& state)
{
    Window window;
    SWScalingScrollView* view = window.document->scrollView();
    const int actual = int(SWScalingScrollView::scaleLevels().indexOf(1.0));
    const int eightfold = int(SWScalingScrollView::scaleLevels().indexOf(8.0));
    view->scalePopUpAction(actual);
    settle();
    std::vector<double> settled;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        view->scalePopUpAction(eightfold);
        const auto t1 = settle();
        settled.push_back(seconds(t0, t1));
        state.PauseTiming();
        view->scalePopUpAction(actual);
        settle();
        state.ResumeTiming();
    }
    report(state, {}, settled);
}

} // namespace

BENCHMARK(strokeEnd)
    ->Name("StrokeEnd4000x3000/200points")
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(fillUndo)->Name("FillUndo4000x3000")->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(fill)->Name("Fill4000x3000")->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(zoom)->Name("Zoom100To800Percent4000x3000")->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runToolBenchmarks<QApplication>(argc, argv, {{QStringLiteral("UndoLevels"), 128}});
}
