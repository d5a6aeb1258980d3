// Saving as a user meets it: what the title says about unsaved work, and
// what a save does when the file or its disk is not as the program left it.
#include "E2EHarness.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <stdio.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window title marks unsaved changes with "*".
bool waitForEdited(E2EHarness& h, const QString& window, bool edited)
{
    return E2EHarness::waitUntil([&] { return h.windowName(window).contains(QLatin1Char('*')) == edited; });
}

bool waitForScreenPixel(E2EHarness& h, const QPoint& point, QRgb colour)
{
    return E2EHarness::waitUntil([&] { return h.screenPixel(QString(), point) == colour; });
}

// Whether the Revert to Saved item of the File menu is enabled, as the open
// menu shows it.
bool revertEnabled(E2EHarness& h, const QString& window)
{
    h.focus(window);
    h.key(QStringLiteral("alt+f"));
    const AccessibleControl item = h.findControl(QStringLiteral("Revert to Saved"));
    h.key(QStringLiteral("Escape"));
    return item.found && item.isEnabled();
}

// Whether the alert shows a text that contains the words.
bool alertSays(E2EHarness& h, const QString& alert, const QString& words)
{
    return E2EHarness::waitUntil([&] {
        for (const AccessibleControl& control : h.shownControls(alert, 5000)) {
            if (control.name.contains(words))
                return true;
        }
        return false;
    });
}

// A picture of noise, which no encoder makes much smaller than its pixels.
QImage noisePicture(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(55);
    for (int y = 0; y < size.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(picture.scanLine(y)), size.width());
    return picture;
}

} // namespace

// Save, undo a mistake, draw the fix: the picture is not the saved one, and
// nothing but a save or a revert makes it so again.
TEST(SavingE2E, ANewStepAfterUndoingPastTheSaveIsUnsavedWork)
{
    E2EHarness h;
    ASSERT_TRUE(h.startServer());
    const QString picture = h.writeTestPicture(QStringLiteral("fix.png"), QSize(160, 120));
    const QImage inverted = h.negatedIndependently(picture);
    ASSERT_FALSE(inverted.isNull());
    ASSERT_TRUE(h.launch({picture}));
    const QString window = h.waitForWindow(QStringLiteral("fix.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    const QRect canvas = h.canvasExtents(window);
    ASSERT_TRUE(canvas.isValid());
    ASSERT_TRUE(h.chooseControl(QStringLiteral("Pencil"), window));
    const QPoint dot = canvas.topLeft() + QPoint(80, 60);
    const QRgb before = h.screenPixel(QString(), dot);
    EXPECT_FALSE(h.windowName(window).contains(QLatin1Char('*')));

    h.focus(window);
    h.key(QStringLiteral("ctrl+shift+i"));
    ASSERT_TRUE(waitForEdited(h, window, true));
    const QRgb invertedOnScreen = h.screenPixel(QString(), dot);
    const QByteArray original = readAll(picture);
    h.key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return readAll(picture) != original; }));
    ASSERT_TRUE(waitForEdited(h, window, false));
    const QByteArray saved = readAll(picture);

    // Undo and redo back to the saved step: unsaved, then saved again.
    h.key(QStringLiteral("ctrl+z"));
    EXPECT_TRUE(waitForEdited(h, window, true));
    h.key(QStringLiteral("ctrl+shift+z"));
    EXPECT_TRUE(waitForEdited(h, window, false));
    EXPECT_FALSE(revertEnabled(h, window));

    // Undo past the save, then one click: the saved step is gone for good.
    h.focus(window);
    h.key(QStringLiteral("ctrl+z"));
    EXPECT_TRUE(waitForEdited(h, window, true));
    ASSERT_TRUE(waitForScreenPixel(h, dot, before));
    h.mouseMove(dot.x(), dot.y());
    h.click(1);
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return h.screenPixel(QString(), dot) != before; }));
    EXPECT_TRUE(h.windowName(window).contains(QLatin1Char('*'))) << h.windowName(window).toStdString();
    EXPECT_TRUE(revertEnabled(h, window));
    // Undoing the click does not bring the saved step back either.
    h.focus(window);
    h.key(QStringLiteral("ctrl+z"));
    ASSERT_TRUE(waitForScreenPixel(h, dot, before));
    EXPECT_TRUE(h.windowName(window).contains(QLatin1Char('*'))) << h.windowName(window).toStdString();
    h.key(QStringLiteral("ctrl+shift+z"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return h.screenPixel(QString(), dot) != before; }));
    EXPECT_NE(h.screenPixel(QString(), dot), invertedOnScreen);

    // Closing asks; Cancel keeps the window and the file holds the save.
    h.key(QStringLiteral("ctrl+w"));
    const QString alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty()) << "closed without asking";
    h.focus(alert);
    h.key(QStringLiteral("Escape"));
    EXPECT_TRUE(h.waitForNoWindow(QStringLiteral("^Velumo$")));
    EXPECT_FALSE(h.visibleWindows(QStringLiteral("fix.png")).isEmpty());
    EXPECT_EQ(readAll(picture), saved);
    EXPECT_EQ(h.decodeIndependently(picture), inverted);

    // Don't Save lets the program end.
    h.focus(window);
    h.key(QStringLiteral("ctrl+q"));
    const QString quitAlert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(quitAlert.isEmpty());
    ASSERT_TRUE(h.clickControl(QStringLiteral("Don't Save"), quitAlert));
    EXPECT_EQ(h.waitForExit(), 0);
    EXPECT_FALSE(h.stderrHasSanitizerReport()) << h.standardError().toStdString();
    EXPECT_EQ(readAll(picture), saved);
}

// A save that does not fit on the disk says so, and the file stays as it was.
TEST(SavingE2E, ASaveOntoAFullDiskSaysTheDiskIsFullAndKeepsTheOldFile)
{
    SmallDisk disk(1024 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString picture = disk.filePath(QStringLiteral("old.png"));
    ASSERT_TRUE(noisePicture(QSize(240, 200)).save(picture));
    const QByteArray old = readAll(picture);
    ASSERT_GT(old.size(), 100 * 1024);
    // Room for a few bytes more, not for a second picture of noise.
    ASSERT_TRUE(disk.fillLeaving(24 * 1024));

    E2EHarness h;
    ASSERT_TRUE(h.startServer());
    ASSERT_TRUE(h.launch({picture}));
    const QString window = h.waitForWindow(QStringLiteral("old.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    ASSERT_TRUE(h.canvasExtents(window).isValid());
    h.focus(window);
    h.key(QStringLiteral("ctrl+shift+i"));
    ASSERT_TRUE(waitForEdited(h, window, true));
    h.key(QStringLiteral("ctrl+s"));
    const QString alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty()) << h.standardError().toStdString();
    EXPECT_TRUE(alertSays(h, alert, QStringLiteral("could not be saved")));
    EXPECT_TRUE(alertSays(h, alert, QStringLiteral("not enough space on the disk")));
    EXPECT_EQ(readAll(picture), old);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), (QStringList{QStringLiteral("filler"), QStringLiteral("old.png")}));
    h.focus(alert);
    h.key(QStringLiteral("Return"));
    EXPECT_TRUE(h.waitForNoWindow(QStringLiteral("^Velumo$")));
    EXPECT_TRUE(h.windowName(window).contains(QLatin1Char('*'))) << "the picture is still unsaved";

    // With room made, the same save goes through.
    ASSERT_TRUE(QFile::remove(disk.filePath(QStringLiteral("filler"))));
    h.focus(window);
    h.key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(waitForEdited(h, window, false));
    const QString copy = h.workDir() + QStringLiteral("/old-copy.png");
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    const QImage negated = h.negatedIndependently(copy);
    ASSERT_FALSE(negated.isNull());
    EXPECT_EQ(h.decodeIndependently(picture), negated);
    h.quitCleanly(window);
}

// Another program replaces the picture's file while it is open: Save asks
// before writing over it, and each answer does what it says.
TEST(SavingE2E, SavingOverAFileAnotherProgramReplacedAsksFirst)
{
    E2EHarness h;
    ASSERT_TRUE(h.startServer());
    const QString picture = h.writeTestPicture(QStringLiteral("shared.png"), QSize(160, 120));
    const QImage ours = h.negatedIndependently(picture);
    ASSERT_FALSE(ours.isNull());
    // The other program writes a file beside it and renames it over it.
    const auto replace = [&](QRgb colour) {
        QImage theirs(160, 120, QImage::Format_RGB32);
        theirs.fill(colour);
        const QString beside = h.workDir() + QStringLiteral("/other-program.png");
        EXPECT_TRUE(theirs.save(beside));
        EXPECT_EQ(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(picture).constData()), 0);
        return readAll(picture);
    };
    ASSERT_TRUE(h.launch({picture}));
    const QString window = h.waitForWindow(QStringLiteral("shared.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    const QRect canvas = h.canvasExtents(window);
    ASSERT_TRUE(canvas.isValid());
    const QString changed = QStringLiteral("The file has been changed by another application.");

    const QByteArray theirs = replace(qRgb(0, 160, 0));
    h.focus(window);
    h.key(QStringLiteral("ctrl+shift+i"));
    ASSERT_TRUE(waitForEdited(h, window, true));
    h.key(QStringLiteral("ctrl+s"));
    QString alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty()) << "saved without asking";
    EXPECT_TRUE(alertSays(h, alert, changed));
    // Cancel writes nothing.
    h.focus(alert);
    h.key(QStringLiteral("Escape"));
    ASSERT_TRUE(h.waitForNoWindow(QStringLiteral("^Velumo$")));
    EXPECT_EQ(readAll(picture), theirs);
    EXPECT_TRUE(h.windowName(window).contains(QLatin1Char('*')));

    // Save Anyway writes our picture.
    h.focus(window);
    h.key(QStringLiteral("ctrl+s"));
    alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty());
    ASSERT_TRUE(h.clickControl(QStringLiteral("Save Anyway"), alert));
    ASSERT_TRUE(waitForEdited(h, window, false));
    EXPECT_EQ(h.decodeIndependently(picture), ours);

    // Revert shows theirs.
    const QByteArray theirsAgain = replace(qRgb(0, 0, 0));
    h.focus(window);
    h.key(QStringLiteral("ctrl+shift+i"));
    ASSERT_TRUE(waitForEdited(h, window, true));
    h.key(QStringLiteral("ctrl+s"));
    alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty());
    EXPECT_TRUE(alertSays(h, alert, changed));
    ASSERT_TRUE(h.clickControl(QStringLiteral("Revert"), alert));
    ASSERT_TRUE(waitForEdited(h, window, false));
    EXPECT_TRUE(waitForScreenPixel(h, canvas.topLeft() + QPoint(80, 60), qRgb(0, 0, 0)));
    EXPECT_EQ(readAll(picture), theirsAgain);
    h.quitCleanly(window);
}
