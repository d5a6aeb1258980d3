// The menus through the keyboard, as a user who does not reach for the
// mouse opens them, and the menu bar as it shows on the window's dark surface.
#include "E2EHarness.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// WCAG's relative luminance of a screen colour.
double luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

} // namespace

// Every item of the File menu has a letter of its own: Alt+F, then C,
// closes the window (with a letter shared by two items it would only move
// between them).
TEST(MenuE2E, TheFileMenusLetterCClosesTheWindow)
{
    E2EHarness h;
    ASSERT_TRUE(h.launch());
    const QString first = h.waitForWindow(QStringLiteral("^Untitled$"));
    ASSERT_FALSE(first.isEmpty()) << h.standardError().toStdString();
    const QString second = h.newPicture(first);
    ASSERT_EQ(h.windowName(second), QStringLiteral("Untitled 2"));
    h.focus(second);
    h.key(QStringLiteral("alt+f"));
    h.key(QStringLiteral("c"));
    EXPECT_TRUE(h.waitForNoWindow(QStringLiteral("^Untitled 2$"))) << "Alt+F, C did not close the window";
    h.quitCleanly(first);
}

// Every title of the menu bar stands out from the bar at WCAG's 4.5:1 at
// least, on the screen: the brightest or darkest pixel of the title against
// the colour most of the title's box has.
TEST(MenuE2E, TheMenuBarsTitlesAreReadableOnTheBar)
{
    E2EHarness h;
    ASSERT_TRUE(h.launch());
    const QString window = h.waitForWindow(QStringLiteral("^Untitled$"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    for (const QString& title : {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Image"),
                                QStringLiteral("View"), QStringLiteral("Help")}) {
        SCOPED_TRACE(title.toStdString());
        // The title in the bar: the topmost object of that name in the
        // window (the bar's titles are not told to be showing), once the
        // tree holds the bar.
        QRect box;
        const QRect area = h.windowGeometry(window);
        E2EHarness::waitUntil([&] {
            for (const AccessibleControl& control : h.everyObject()) {
                if (control.name != title || control.extents.isEmpty() || !area.contains(control.extents))
                    continue;
                if (box.isEmpty() || control.extents.top() < box.top())
                    box = control.extents;
            }
            return !box.isEmpty();
        });
        ASSERT_FALSE(box.isEmpty()) << "no title in the menu bar";
        const QImage shot = h.screenshot();
        ASSERT_TRUE(shot.rect().contains(box));
        std::map<QRgb, int> counts;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ++counts[shot.pixel(x, y)];
        const QRgb bar = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                             return a.second < b.second;
                         })->first;
        double best = 1.0;
        for (const auto& [colour, count] : counts) {
            const double a = luminance(colour);
            const double b = luminance(bar);
            best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
        }
        EXPECT_GE(best, 4.5) << "title against the bar (" << qRed(bar) << ", " << qGreen(bar) << ", " << qBlue(bar)
                             << ")";
    }
    h.quitCleanly(window);
}
