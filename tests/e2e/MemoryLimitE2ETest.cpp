// A long evening of edits under a memory limit: the program keeps its undo
// history within what it may use and never ends for want of memory.
#include "E2EHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QSettings>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// A memory control group of the test's own with a limit, which the program
// joins as it starts (through a small launcher script). Making one takes
// root and a memory controller (cgroup v1 here, else v2); where it cannot be
// made, whyNot() says why, for the skip message. The group goes with the
// object, once the program has left it.
class MemoryGroup {
public:
    explicit MemoryGroup(qint64 limit)
    {
        const QString name = QStringLiteral("velumo-e2e-%1").arg(::getpid());
        const QString v1 = QStringLiteral("/sys/fs/cgroup/memory/") + name;
        const QString v2 = QStringLiteral("/sys/fs/cgroup/") + name;
        if (QDir().mkdir(v1) && write(v1 + QStringLiteral("/memory.limit_in_bytes"), limit)) {
            m_folder = v1;
        } else {
            QDir().rmdir(v1);
            if (QDir().mkdir(v2) && write(v2 + QStringLiteral("/memory.max"), limit)) {
                m_folder = v2;
            } else {
                QDir().rmdir(v2);
                m_whyNot = QStringLiteral("no memory control group can be made here (it takes root and a memory "
                                          "controller); the test needs one to limit the program's memory");
            }
        }
    }
    ~MemoryGroup()
    {
        // The group can go only once empty; the program has ended by now.
        if (!m_folder.isEmpty() && !E2EHarness::waitUntil([this] { return QDir().rmdir(m_folder); }, 30000))
            ADD_FAILURE() << "the memory control group " << m_folder.toStdString() << " stayed behind";
    }
    bool made() const { return !m_folder.isEmpty(); }
    QString whyNot() const { return m_whyNot; }

    // A launcher that joins the group, then becomes the program.
    QString launcher(const QString& folder) const
    {
        const QString path = folder + QStringLiteral("/in-memory-group.sh");
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        script.write(QStringLiteral("#!/bin/sh\necho $$ > '%1/cgroup.procs' || exit 97\nexec '%2' \"$@\"\n")
                         .arg(m_folder, E2EHarness::binaryPath())
                         .toLocal8Bit());
        script.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private:
    static bool write(const QString& path, qint64 value)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(value)) > 0 && file.flush();
    }
    QString m_folder;
    QString m_whyNot;
};

QRgb screenPixel(E2EHarness& h, const QString& window, QPoint at)
{
    const QImage shot = h.screenshot(window);
    return shot.rect().contains(at) ? shot.pixel(at) : 0;
}

bool menuItemEnabled(E2EHarness& h, const QString& window, const QString& menuKeys, const QString& item)
{
    h.focus(window);
    h.key(menuKeys);
    const AccessibleControl control = h.findControl(item);
    h.key(QStringLiteral("Escape"));
    return control.found && control.isEnabled();
}

} // namespace

// 200 inversions of a 4000 x 3000 picture of noise (48 MB a step, none of it
// compressible) under a limit that holds only some dozens of steps, with no
// level limit: the program lives, the oldest steps go, the newest undo exactly.
TEST(MemoryLimitE2E, TwoHundredWholePictureEditsUnderAMemoryLimitNeverEndTheProgram)
{
    MemoryGroup group(3 * 1024 * MiB);
    if (!group.made()) {
        GTEST_SKIP() << group.whyNot().toStdString();
    }
    E2EHarness h;
    ASSERT_TRUE(h.startServer());
    const QString picture = h.workDir() + QStringLiteral("/noise.png");
    {
        QImage noise(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator random(55);
        for (int y = 0; y < noise.height(); ++y)
            random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
        ASSERT_TRUE(noise.save(picture, "PNG", 0));
    }
    const QImage original = h.decodeIndependently(picture);
    const QImage negated = h.negatedIndependently(picture);
    ASSERT_FALSE(original.isNull());
    ASSERT_FALSE(negated.isNull());
    {
        QSettings settings(h.settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("UndoLevels"), 0); // only memory limits the history
    }
    const QString launcher = group.launcher(h.workDir());
    ASSERT_FALSE(launcher.isEmpty());
    ASSERT_TRUE(h.launch({picture}, launcher));
    const QString window = h.waitForWindow(QStringLiteral("noise.png"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    const QRect canvas = h.canvasExtents(window);
    ASSERT_TRUE(canvas.isValid());
    const QPoint probe = canvas.topLeft() - h.windowGeometry(window).topLeft() + QPoint(7, 5);
    // The window may show a moment before its picture does. The noise has
    // arrived once neighbouring pixels differ, which a blank canvas's never do.
    ASSERT_TRUE(E2EHarness::waitUntil([&] {
        const QRgb here = screenPixel(h, window, probe);
        return here != screenPixel(h, window, probe + QPoint(1, 0)) && here != screenPixel(h, window, probe + QPoint(0, 1));
    }));
    const QRgb plain = screenPixel(h, window, probe);

    h.focus(window);
    for (int i = 1; i <= 200; ++i) {
        h.key(QStringLiteral("ctrl+shift+i"));
        // Each edit shows before the next key: a user who waits for it.
        ASSERT_TRUE(E2EHarness::waitUntil(
            [&] { return !h.isRunning() || (screenPixel(h, window, probe) == plain) == (i % 2 == 0); }))
            << "edit " << i;
        ASSERT_TRUE(h.isRunning()) << "ended at edit " << i << ": " << h.standardError().toStdString();
    }

    // 200 inversions: the picture as it was. The last undo gives its negation.
    const QString saved = h.saveAs(window, h.workDir() + QStringLiteral("/after"));
    ASSERT_TRUE(h.isRunning()) << h.standardError().toStdString();
    EXPECT_EQ(screenPixel(h, window, probe), plain);
    ASSERT_FALSE(saved.isEmpty()) << h.standardError().toStdString();
    EXPECT_EQ(h.decodeIndependently(saved), original);
    h.focus(window);
    h.key(QStringLiteral("ctrl+z"));
    ASSERT_TRUE(E2EHarness::waitUntil([&] { return screenPixel(h, window, probe) != plain; }));
    const QString undone = h.saveAs(window, h.workDir() + QStringLiteral("/undone"));
    ASSERT_FALSE(undone.isEmpty());
    EXPECT_EQ(h.decodeIndependently(undone), negated);

    // The oldest steps are gone: undo gives out long before 200.
    h.focus(window);
    for (int i = 0; i < 80; ++i)
        h.key(QStringLiteral("ctrl+z"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return !menuItemEnabled(h, window, QStringLiteral("alt+e"), QStringLiteral("Undo")); }));
    EXPECT_TRUE(h.isRunning()) << h.standardError().toStdString();
    h.focus(window);
    h.key(QStringLiteral("ctrl+q"));
    const QString alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty());
    ASSERT_TRUE(h.clickControl(QStringLiteral("Don't Save"), alert));
    EXPECT_EQ(h.waitForExit(), 0) << h.standardError().toStdString();
    EXPECT_FALSE(h.stderrHasSanitizerReport()) << h.standardError().toStdString();
}
