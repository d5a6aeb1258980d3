#include "E2EHarness.h"

#include "LocalServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QSettings>
#include <gtest/gtest.h>

#include <iostream>

namespace {

// The configuration as nginx serves it, where the program looks for it.
void serveConfiguration(const QByteArray& content)
{
    ASSERT_TRUE(LocalServers::shared().publishNginxFile(QStringLiteral("mac/velumo/cfg.xml"), content));
}

QString readProbeText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Distinct colours in a rectangle of the picture: a drawn button shows its
// face, its edge and its title.
int coloursIn(const QImage& picture, const QRect& area)
{
    QSet<QRgb> seen;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            seen.insert(picture.pixel(x, y));
    }
    return int(seen.size());
}

} // namespace

// A configuration that names a newer version with a "what's new" text as
// large as a configuration may be: the reminder fits the screen, its
// buttons show and answer, and the text it lays out is bounded.
TEST(ConfigAlert, AMegabyteOfWhatsNewShowsInAReminderThatFitsTheScreen)
{
    const QString problem = LocalServers::shared().startNginx();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><app><version>9.0</version>"
                            "<url>http://127.0.0.1:1/store</url><whats_new><default>";
    const QByteArray tail = "</default></whats_new></app></config>\n";
    // The largest configuration the program reads is a mebibyte.
    const qsizetype room = (1 << 20) - head.size() - tail.size();
    QByteArray text = "What is new: faster brushes.\n";
    while (text.size() < room)
        text += "Every brush paints faster, and the list of what changed goes on and on. ";
    text.truncate(room);
    serveConfiguration(head + text + tail);

    E2EHarness h;
    {
        QDir().mkpath(QFileInfo(h.settingsFile()).absolutePath());
        QSettings settings(h.settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("VelumoServiceAddress"),
                          QStringLiteral("http://127.0.0.1:%1").arg(LocalServers::shared().nginxPort()));
    }
    ASSERT_TRUE(h.launch({}, QStringLiteral(VELUMO_CONFIG_PROBE)));
    const QString alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty()) << h.standardError().toStdString();

    // The length of every text handed to the alert's labels.
    ASSERT_TRUE(h.waitForFile(h.workDir() + QStringLiteral("/shown.txt"))) << h.standardError().toStdString();
    const QString shown = readProbeText(h.workDir() + QStringLiteral("/shown.txt"));
    std::cout << "[ measured ] from the configuration's arrival to the alert's first paint: " << shown.toStdString()
              << std::endl;
    ::testing::Test::RecordProperty("stalls", shown.toStdString());
    const qsizetype at = shown.indexOf(QStringLiteral("shown_characters="));
    ASSERT_GE(at, 0) << shown.toStdString();
    const int characters = shown.mid(at + 17).trimmed().toInt();
    EXPECT_GT(characters, 1000);
    EXPECT_LE(characters, 4001);

    // What the accessibility tree and the screen show: the reminder with
    // its title, the start of the text and both buttons, all on screen.
    const AccessibleControl download = h.findControl(QStringLiteral("Download Now"), alert);
    const AccessibleControl cancel = h.findControl(QStringLiteral("Cancel"), alert);
    ASSERT_TRUE(download.found) << h.standardError().toStdString();
    ASSERT_TRUE(cancel.found);
    bool sawTitle = false;
    bool sawText = false;
    for (const AccessibleControl& control : h.shownControls(alert)) {
        sawTitle |= control.name == QLatin1String("A New Version Is Available");
        sawText |= control.name.startsWith(QLatin1String("What is new: faster brushes."));
        EXPECT_LE(control.name.size(), 4001);
    }
    EXPECT_TRUE(sawTitle);
    EXPECT_TRUE(sawText);
    const QImage screen = h.screenshot();
    ASSERT_FALSE(screen.isNull());
    const QRect window = h.windowGeometry(alert);
    EXPECT_TRUE(screen.rect().contains(window)) << window.width() << " x " << window.height() << " on "
                                                << screen.width() << " x " << screen.height();
    for (const AccessibleControl& button : {download, cancel}) {
        SCOPED_TRACE(button.name.toStdString());
        EXPECT_TRUE(button.has(AccessibleControl::kShowing));
        EXPECT_TRUE(window.contains(button.extents));
        EXPECT_GE(coloursIn(screen, button.extents), 3);
    }

    // The buttons answer a click.
    ASSERT_TRUE(h.clickControl(QStringLiteral("Cancel"), alert));
    ASSERT_TRUE(h.waitForFile(h.workDir() + QStringLiteral("/answer.txt"))) << h.standardError().toStdString();
    EXPECT_EQ(readProbeText(h.workDir() + QStringLiteral("/answer.txt")), QStringLiteral("1001"));
    EXPECT_EQ(h.waitForExit(), 0) << h.standardError().toStdString();
    EXPECT_FALSE(QFile::exists(h.workDir() + QStringLiteral("/opened.txt")));
}
