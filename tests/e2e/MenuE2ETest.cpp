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
    const QString second = h.newPicture(first);
    ASSERT_EQ(h.windowName(second), QStringLiteral("Untitled 2"));
    h.focus(second);
    h.key(QStringLiteral("alt+f"));
    h.key(QStringLiteral("c"));
    EXPECT_TRUE(h.waitForNoWindow(QStringLiteral("^Untitled 2$"))) << "Alt+F, C did not close the window";
    h.quitCleanly(first);
}
