// The ribbon without a mouse, on the real program: a user who works from
// the keyboard alone reaches every kind of control with Tab, Shift+Tab and
// the arrow keys, sees a focus ring on what holds the keyboard, and chooses
// with Space. No pointer event is sent; what each choice did is read from
// the accessibility tree, as a screen reader reads it.
#include "CanvasProgram.h"

#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The focus ring's colour: the light blue every self-drawn control of the
// ribbon strokes around what holds the keyboard.
bool ringColoured(QRgb c)
{
    return std::abs(qRed(c) - 64) <= 12 && std::abs(qGreen(c) - 156) <= 12 && std::abs(qBlue(c) - 255) <= 12;
}

// How many pixels of the rectangle's rim (two pixels deep, inside it) are
// in the ring's colour.
int ringPixels(const QImage& shot, const QRect& box)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const bool rim = x - box.left() < 2 || box.right() - x < 2 || y - box.top() < 2 || box.bottom() - y < 2;
            if (rim && shot.rect().contains(x, y) && ringColoured(shot.pixel(x, y)))
                ++count;
        }
    }
    return count;
}

struct KeyboardProgram : CanvasProgram {
    // Presses the key until the named control holds the keyboard; every
    // stop on the way is recorded. Returns what holds it at the end.
    AccessibleControl pressUntilFocused(const QString& key, const QString& name, int most = 150)
    {
        AccessibleControl now = h.focusedControl();
        for (int i = 0; i < most && !(now.found && now.name == name); ++i)
            now = press(key, now);
        EXPECT_EQ(now.name, name) << "after " << key.toStdString() << " the stops were: "
                                  << stops.join(QStringLiteral(" | ")).toStdString();
        return now;
    }
    // One key; waits until the keyboard has moved on (a stop is known by
    // its name and its place).
    AccessibleControl press(const QString& key, const AccessibleControl& before)
    {
        h.key(key);
        AccessibleControl now = before;
        E2EHarness::waitUntil(
            [&] {
                now = h.focusedControl();
                return now.found && (now.name != before.name || now.extents != before.extents);
            },
            20000);
        stops << now.name;
        return now;
    }
    // Walks a matrix row by row (right along one, left along the next) until
    // the cell holds the keyboard.
    AccessibleControl arrowUntilFocused(const QString& name)
    {
        AccessibleControl now = h.focusedControl();
        QString along = QStringLiteral("Right");
        for (int row = 0; row < 8 && now.name != name; ++row) {
            for (int step = 0; step < 40 && now.name != name; ++step) {
                const AccessibleControl next = press(along, now);
                if (next.extents == now.extents)
                    break; // the end of the row
                now = next;
            }
            if (now.name != name) {
                now = press(QStringLiteral("Down"), now);
                along = along == QLatin1String("Right") ? QStringLiteral("Left") : QStringLiteral("Right");
            }
        }
        EXPECT_EQ(now.name, name) << "the arrows went: " << stops.join(QStringLiteral(" | ")).toStdString();
        return now;
    }
    bool becomesChecked(const QString& name, const QString& in)
    {
        return E2EHarness::waitUntil([&] { return h.findControl(name, in, 5000).isChecked(); });
    }
    QStringList stops;
};

} // namespace

TEST(KeyboardE2E, EveryKindOfControlIsReachedAndChosenWithTheKeyboardAlone)
{
    KeyboardProgram p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();

    // A paint tool of the second row, then one of the first, back with
    // Shift+Tab (the pencil is current at the start).
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Fill"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Fill"), p.window));
    EXPECT_FALSE(p.h.findControl(QStringLiteral("Pencil"), p.window).isChecked());
    p.pressUntilFocused(QStringLiteral("shift+Tab"), QStringLiteral("Pencil"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Pencil"), p.window));
    EXPECT_FALSE(p.h.findControl(QStringLiteral("Fill"), p.window).isChecked());

    // A brush: the chooser opens with Space on its drop part, takes the
    // keyboard, and closes once a brush is chosen with Space.
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Choose Brush"));
    p.h.key(QStringLiteral("space"));
    ASSERT_FALSE(p.h.waitForWindow(QString()).isEmpty());
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Charcoal Brush"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Brushes"), p.window));
    EXPECT_FALSE(p.h.findControl(QStringLiteral("Pencil"), p.window).isChecked());
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.focusedControl().name == QLatin1String("Choose Brush"); }))
        << "the keyboard is back on the button that opened the chooser";

    // A shape: Tab brings the keyboard to the shapes, the arrows to the
    // heart, which then shows the focus ring (and did not before).
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Line"));
    const QRect heart = p.h.controlExtents(QStringLiteral("Heart"), p.window);
    ASSERT_FALSE(heart.isEmpty());
    const int ringBefore = ringPixels(p.h.screenshot(), heart);
    p.arrowUntilFocused(QStringLiteral("Heart"));
    const int rim = 2 * (heart.width() + heart.height()) * 2 - 16;
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return ringPixels(p.h.screenshot(), heart) > rim * 3 / 4; }))
        << "the focused heart shows a ring: " << ringPixels(p.h.screenshot(), heart) << " of " << rim;
    EXPECT_LT(ringBefore, rim / 4) << "no ring around the heart before it held the keyboard";
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Heart"), p.window));

    // The Size box takes a number typed over its own.
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Size"));
    p.h.type(QStringLiteral("5"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return p.h.findControl(QStringLiteral("Size"), p.window).value == 5; }))
        << "Size reads " << p.h.findControl(QStringLiteral("Size"), p.window).value;

    // A swatch: the first colour cell, then the arrows to the red one, which
    // becomes the first colour.
    p.pressUntilFocused(QStringLiteral("Tab"), QStringLiteral("Transparent"));
    p.arrowUntilFocused(QStringLiteral("Maraschino"));
    p.h.key(QStringLiteral("space"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Maraschino"), p.window));
    EXPECT_TRUE(E2EHarness::waitUntil([&] {
        return p.h.findControl(QStringLiteral("Color 1"), p.window).description == QLatin1String("Maraschino");
    })) << "Color 1 is " << p.h.findControl(QStringLiteral("Color 1"), p.window).description.toStdString();

    // The rectangle selection, back across the ribbon.
    p.pressUntilFocused(QStringLiteral("shift+Tab"), QStringLiteral("Rectangle Selection"));
    p.h.key(QStringLiteral("Return"));
    EXPECT_TRUE(p.becomesChecked(QStringLiteral("Rectangle Selection"), p.window));
    EXPECT_FALSE(p.h.findControl(QStringLiteral("Heart"), p.window).isChecked());

    p.h.quitCleanly(p.window);
}

// Tab goes round the window's stops and comes back to the first: each stop
// is a control with a name (a filler that takes the keyboard and does
// nothing has none), and none is met twice in a round.
TEST(KeyboardE2E, TabGoesRoundNamedStopsOnly)
{
    KeyboardProgram p;
    ASSERT_FALSE(p.window.isEmpty()) << p.h.standardError().toStdString();
    AccessibleControl now = p.press(QStringLiteral("Tab"), p.h.focusedControl());
    const AccessibleControl first = now;
    QList<QRect> seen{first.extents};
    for (int i = 0; i < 200; ++i) {
        const AccessibleControl before = now;
        now = p.press(QStringLiteral("Tab"), now);
        if (now.extents == first.extents && now.name == first.name)
            break;
        if (now.extents == before.extents) {
            ADD_FAILURE() << "Tab stays on " << now.name.toStdString();
            break;
        }
        EXPECT_FALSE(seen.contains(now.extents)) << now.name.toStdString() << " met twice";
        seen << now.extents;
    }
    EXPECT_EQ(now.name, first.name) << "Tab came back round: " << p.stops.join(QStringLiteral(" | ")).toStdString();
    for (const QString& stop : p.stops)
        EXPECT_FALSE(stop.isEmpty()) << "an unnamed stop in " << p.stops.join(QStringLiteral(" | ")).toStdString();
    // The kinds of control a user must be able to reach are all stops.
    for (const char* name : {"Pencil", "Fill", "Brushes", "Choose Brush", "Line", "Size", "Filled",
                             "Color 1", "Transparent", "Rectangle Selection", "Choose Selection Tool", "Drawing Area"})
        EXPECT_TRUE(p.stops.contains(QString::fromLatin1(name))) << name << " is no stop: "
                                                                  << p.stops.join(QStringLiteral(" | ")).toStdString();
    p.h.quitCleanly(p.window);
}
