// The scroller's parts measured against the toolkit itself: a plain scroll
// bar shaped by a style sheet (no arrows, the knob the whole length, a knob
// of at least 20 px) is the reference, and the scroller must report the
// same knob and page areas, hit the same parts and page alike. Its groove,
// along which a drag is measured, is the whole length the knob is drawn
// over, so a dragged knob stays under the pointer (the style-sheet bar's
// groove keeps room for arrows it does not have, and its knob runs ahead).
#include "KZTexturalScroller.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace {
const char* const kReferenceSheet =
    "QScrollBar { border: none; background: transparent; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }"
    "QScrollBar::handle { min-width: 20px; min-height: 20px; }";

// Gives the tests the option the scroll bar itself builds for its style.
template <typename Bar>
struct Exposed : Bar {
    using Bar::Bar;
    QStyleOptionSlider option() const
    {
        QStyleOptionSlider option;
        this->initStyleOption(&option);
        return option;
    }
};
using ReferenceBar = Exposed<QScrollBar>;
using ScrollerBar = Exposed<KZTexturalScroller>;

struct BarCase {
    Qt::Orientation orientation;
    int length;
    int minimum;
    int maximum;
    int pageStep;
    int value;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

std::ostream& operator<<(std::ostream& out, const BarCase& c)
{
    return out << (c.orientation == Qt::Horizontal ? "horizontal" : "vertical") << " length " << c.length
               << " range " << c.minimum << ".." << c.maximum << " page " << c.pageStep << " value " << c.value
               << (c.direction == Qt::RightToLeft ? " right to left" : "");
}

std::vector<BarCase> barCases()
{
    std::vector<BarCase> cases;
    for (Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            if (orientation == Qt::Vertical && direction == Qt::RightToLeft)
                continue;
            const std::vector<BarCase> shapes = {
                {orientation, 200, 0, 300, 200, 0},
                {orientation, 200, 0, 300, 200, 150},
                {orientation, 200, 0, 300, 200, 300},
                {orientation, 200, 0, 0, 10, 0},          // nothing to scroll
                {orientation, 200, 5, 5, 500, 5},         // nothing to scroll, a page beyond it
                {orientation, 200, 0, 100, 500, 40},      // a page larger than the range
                {orientation, 200, 0, 10000, 10, 0},      // the knob at its minimum
                {orientation, 200, 0, 10000, 10, 5000},
                {orientation, 200, 0, 10000, 10, 10000},
                {orientation, 137, -50, 50, 13, -20},     // below zero, an odd length
                {orientation, 40, 0, 1000, 100, 999},
                {orientation, 21, 0, 100, 50, 50},        // tiny lengths, around the knob's minimum
                {orientation, 20, 0, 100, 50, 100},
                {orientation, 19, 0, 100, 50, 30},
                {orientation, 10, 0, 100, 50, 100},
                {orientation, 1, 0, 100, 50, 0},
                {orientation, 0, 0, 100, 50, 50},
            };
            for (BarCase shape : shapes) {
                shape.direction = direction;
                cases.push_back(shape);
            }
        }
    }
    return cases;
}

// The reference and the scroller side by side in one window, shaped alike.
struct SideBySide {
    QWidget window;
    ReferenceBar* reference;
    ScrollerBar* scroller;

    explicit SideBySide(const BarCase& c)
    {
        reference = new ReferenceBar(c.orientation, &window);
        reference->setStyleSheet(QString::fromLatin1(kReferenceSheet));
        scroller = new ScrollerBar(c.orientation, QString(), &window);
        const bool horizontal = c.orientation == Qt::Horizontal;
        const QSize size = horizontal ? QSize(c.length, KZTexturalScroller::kScrollerWidth)
                                      : QSize(KZTexturalScroller::kScrollerWidth, c.length);
        int offset = 10;
        for (QScrollBar* bar : bars()) {
            bar->setFixedSize(size);
            bar->move(horizontal ? QPoint(10, offset) : QPoint(offset, 10));
            offset += 40;
            bar->setLayoutDirection(c.direction);
            bar->setRange(c.minimum, c.maximum);
            bar->setPageStep(c.pageStep);
            bar->setValue(c.value);
        }
        window.resize(horizontal ? QSize(c.length + 20, 100) : QSize(100, c.length + 20));
    }
    std::vector<QScrollBar*> bars() const { return {reference, scroller}; }
    void show()
    {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

const QStyle::SubControl kParts[] = {
    QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddPage,
    QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarFirst,   QStyle::SC_ScrollBarLast,
    QStyle::SC_ScrollBarSlider,  QStyle::SC_ScrollBarGroove,
};

template <typename Bar>
QRect partRect(const Bar* bar, QStyle::SubControl part)
{
    const QStyleOptionSlider option = bar->option();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

template <typename Bar>
QStyle::SubControl hitPart(const Bar* bar, const QPoint& point)
{
    const QStyleOptionSlider option = bar->option();
    return bar->style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, point, bar);
}

// A point along the bar at the given distance from its start, on its middle.
QPoint along(const QScrollBar* bar, int distance)
{
    return bar->orientation() == Qt::Horizontal ? QPoint(distance, bar->height() / 2)
                                                : QPoint(bar->width() / 2, distance);
}

// Where the scroller's knob starts along the bar, and its length.
int knobStart(const ScrollerBar* bar)
{
    const QRect knob = partRect(bar, QStyle::SC_ScrollBarSlider);
    return bar->orientation() == Qt::Vertical ? knob.top() : knob.left();
}

int knobLength(const ScrollerBar* bar)
{
    const QRect knob = partRect(bar, QStyle::SC_ScrollBarSlider);
    return bar->orientation() == Qt::Vertical ? knob.height() : knob.width();
}

int length(const QScrollBar* bar)
{
    return bar->orientation() == Qt::Horizontal ? bar->width() : bar->height();
}
} // namespace

TEST(KZTexturalScrollerGeometry, EveryPartAndEveryHitIsTheStyleSheetBars)
{
    for (const BarCase& c : barCases()) {
        SCOPED_TRACE(::testing::PrintToString(c));
        SideBySide bars(c);
        for (QStyle::SubControl part : kParts) {
            const QRect rect = partRect(bars.scroller, part);
            if (part == QStyle::SC_ScrollBarGroove)
                EXPECT_EQ(rect, bars.scroller->rect());
            else if (part == QStyle::SC_ScrollBarAddLine || part == QStyle::SC_ScrollBarSubLine)
                EXPECT_TRUE(rect.isEmpty()) << "part " << int(part);
            else
                EXPECT_EQ(rect, partRect(bars.reference, part)) << "part " << int(part);
        }
        EXPECT_EQ(bars.scroller->knobRect(), partRect(bars.reference, QStyle::SC_ScrollBarSlider));
        const int thickness = KZTexturalScroller::kScrollerWidth;
        for (int distance = -2; distance <= c.length + 1; ++distance) {
            for (int across : {-1, 0, thickness / 2, thickness - 1, thickness}) {
                const QPoint point = c.orientation == Qt::Horizontal ? QPoint(distance, across)
                                                                     : QPoint(across, distance);
                EXPECT_EQ(hitPart(bars.scroller, point), hitPart(bars.reference, point))
                    << "at " << point.x() << "," << point.y();
            }
        }
    }
}

TEST(KZTexturalScrollerGeometry, ADraggedKnobStaysUnderThePointer)
{
    for (const BarCase& c : barCases()) {
        if (c.length < 40 || c.maximum == c.minimum)
            continue;
        SCOPED_TRACE(::testing::PrintToString(c));
        SideBySide bars(c);
        bars.show();
        ScrollerBar* bar = bars.scroller;
        const int knobSize = knobLength(bar);
        // Both ways, by a little and past either end.
        for (int by : {7, -7, c.length / 3, -c.length / 3, c.length * 2, -c.length * 2}) {
            bar->setValue(c.value);
            const int from = knobStart(bar);
            const QPoint knob = partRect(bar, QStyle::SC_ScrollBarSlider).center();
            const QPoint to = c.orientation == Qt::Horizontal ? knob + QPoint(by, 0) : knob + QPoint(0, by);
            QTest::mousePress(bar, Qt::LeftButton, {}, knob);
            EXPECT_TRUE(bar->isSliderDown());
            QTest::mouseMove(bar, (knob + to) / 2);
            QTest::mouseMove(bar, to);
            // Values are whole steps: the knob may land a pixel off.
            EXPECT_NEAR(knobStart(bar), std::clamp(from + by, 0, c.length - knobSize), 1) << "dragged by " << by;
            QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
        }
    }
}

TEST(KZTexturalScrollerGeometry, ClickingAlongTheBarPagesOrTakesTheKnobThere)
{
    for (const BarCase& c : barCases()) {
        if (c.length < 10)
            continue;
        SCOPED_TRACE(::testing::PrintToString(c));
        SideBySide bars(c);
        bars.show();
        // Near both ends and at both sides of the middle: the page areas
        // where the knob leaves room, the knob where it does not.
        for (int distance : {2, length(bars.reference) / 2 - 3, length(bars.reference) / 2 + 3,
                             length(bars.reference) - 3}) {
            for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
                std::vector<int> pressed;
                bars.scroller->setValue(c.value);
                const int knobBefore = knobStart(bars.scroller);
                const bool onKnob =
                    hitPart(bars.scroller, along(bars.scroller, distance)) == QStyle::SC_ScrollBarSlider;
                for (QScrollBar* bar : bars.bars()) {
                    bar->setValue(c.value);
                    const QPoint at = along(bar, distance);
                    // Read before the release: a left press steps once at
                    // once and repeats while held. A middle press takes the
                    // knob there, and the release sets the value.
                    QTest::mousePress(bar, button, {}, at);
                    pressed.push_back(bar->sliderPosition());
                    QTest::mouseRelease(bar, button, {}, at);
                }
                if (button == Qt::LeftButton) {
                    EXPECT_EQ(pressed[1], pressed[0]) << "at " << distance;
                } else if (onKnob || c.maximum == c.minimum) {
                    EXPECT_EQ(knobStart(bars.scroller), knobBefore) << "at " << distance;
                } else {
                    // The knob is taken there, centred on the pointer.
                    const int knobSize = knobLength(bars.scroller);
                    EXPECT_NEAR(knobStart(bars.scroller), std::clamp(distance - knobSize / 2, 0, c.length - knobSize), 1)
                        << "at " << distance;
                }
            }
        }
    }
}
