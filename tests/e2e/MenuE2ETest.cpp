// The menus through the keyboard, as a user who does not reach for the
// mouse opens them.
#include "E2EHarness.h"

#include <gtest/gtest.h>

// Every item of the File menu has a letter of its own: Alt+F, then C,
// closes the window (with a letter shared by two items it would only move
// between them).
TEST(MenuE2E, TheFileMenusLetterCClosesTheWindow)
{
    E2EHarness h;
    ASSERT_TRUE(h.launch());
    const QString first = h.waitForWindow(QStringLiteral("^Untitled$"));
    ASSERT_FALSE(first.isEmpty()) << h.standardError().toStdString();
    h.focus(first);
    h.key(QStringLiteral("ctrl+n"));
    const QString sheet = h.waitForWindow(QStringLiteral("^Picture Size$"));
    ASSERT_FALSE(sheet.isEmpty());
    h.focus(sheet);
    h.key(QStringLiteral("Return"));
    ASSERT_TRUE(h.waitForNoWindow(QStringLiteral("^Picture Size$")));
    const QString second = h.waitForWindow(QStringLiteral("^Untitled 2$"));
    ASSERT_FALSE(second.isEmpty());
    h.focus(second);
    h.key(QStringLiteral("alt+f"));
    h.key(QStringLiteral("c"));
    EXPECT_TRUE(h.waitForNoWindow(QStringLiteral("^Untitled 2$"))) << "Alt+F, C did not close the window";
    h.quitCleanly(first);
}
