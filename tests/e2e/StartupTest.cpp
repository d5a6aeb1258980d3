#include "E2EHarness.h"

#include "LocalServers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {
// What the running program has mapped into its memory (/proc/PID/maps).
QByteArray mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return pid > 0 && maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The web engine's libraries (ours and the toolkit's), and the OpenGL
// driver that the engine sets up.
const char* const kWebEngineFiles[] = {"libVelumoWebEngine.so", "libQt6WebEngineCore.so", "libQt6WebEngineWidgets.so"};
const char* const kOpenGLDriverFiles[] = {"_dri.so", "libgallium", "libLLVM"};
// The engine for proxy auto-configuration scripts runs in a program of its
// own: the program's process never loads its libraries.
const char* const kScriptEngineFiles[] = {"libQt6Qml.so"};
// Libraries of features that a fresh window does not use: TLS, digests for
// HTTP authentication, GIF writing, JPEG and TIFF reading, printing. Each
// loads with the feature's first use.
const char* const kLaterFeatureFiles[] = {"libssl.so",  "libcrypto.so", "libnettle.so",          "libgif.so",
                                          "libjpeg.so", "libtiff.so",   "libQt6PrintSupport.so", "libVelumoPrinting.so"};
// The cookie module and the toolkit's network library under it, with the
// proxy resolver and Kerberos libraries that one brings: they load with the
// first cookie a server sets.
const char* const kCookieFiles[] = {"libVelumoCookies.so", "libQt6Network.so", "libproxy.so", "libgssapi_krb5.so",
                                    "libkrb5.so",          "libk5crypto.so"};

// The program's own libraries and modules.
const char* const kPrivateLibraries[] = {"libVTRFoundation.so",   "libVTRUI.so",
                                         "libVTRPAU.so",          "libVelumoPlatform.so",
                                         "libVelumoPlatformWeb.so", "libVelumoPrinting.so",
                                         "libVelumoWebEngine.so", "libVelumoCookies.so"};

// The build tree installed under the test's work folder; empty when the
// install failed.
QString installTree(E2EHarness& h)
{
    const QString prefix = h.workDir() + QStringLiteral("/prefix");
    int code = -1;
    const QString output = h.run(QStringLiteral("cmake"), {QStringLiteral("--install"), E2EHarness::buildDir(),
                                                           QStringLiteral("--prefix"), prefix},
                                 120000, &code);
    EXPECT_EQ(code, 0) << output.toStdString();
    return code == 0 ? prefix : QString();
}

// The running program took the libraries that start with it from the
// installed tree, none from the build tree.
void expectLibrariesOf(const QString& prefix, const QByteArray& mapped)
{
    ASSERT_FALSE(mapped.isEmpty());
    for (const char* library : {"libVTRFoundation.so", "libVTRUI.so", "libVelumoPlatform.so"}) {
        EXPECT_TRUE(mapped.contains((prefix + QStringLiteral("/lib/velumo/") + QLatin1String(library)).toUtf8())) << library;
        EXPECT_FALSE(mapped.contains((E2EHarness::buildDir() + QStringLiteral("/lib/velumo/") + QLatin1String(library)).toUtf8()))
            << library;
    }
}

// The icon a window gives the window manager (_NET_WM_ICON): width,
// height, then one ARGB word a pixel, row by row; empty while it has none.
// Read whole: xprop shows only the first 250000 bytes unless told more.
QList<quint32> iconWords(E2EHarness& h, const QString& window)
{
    const QString out = h.run(QStringLiteral("xprop"),
                              {QStringLiteral("-len"), QStringLiteral("16777216"), QStringLiteral("-id"), window,
                               QStringLiteral("-notype"), QStringLiteral("32c"), QStringLiteral("_NET_WM_ICON")});
    const qsizetype equals = out.indexOf(QLatin1Char('='));
    QList<quint32> words;
    if (equals < 0)
        return words;
    for (const QStringView word : QStringView(out).mid(equals + 1).split(QLatin1Char(','))) {
        bool ok = false;
        words << word.trimmed().toUInt(&ok);
        if (!ok)
            return {};
    }
    return words;
}

// Pixels of the icon that differ from the picture, compared premultiplied
// (the form the program keeps its images in); -1 when the sizes differ.
int iconPixelsUnlike(const QList<quint32>& words, const QImage& picture)
{
    if (words.size() < 2 || qsizetype(words[0]) != picture.width() || qsizetype(words[1]) != picture.height() ||
        words.size() != 2 + qsizetype(picture.width()) * picture.height())
        return -1;
    int unlike = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qPremultiply(words[2 + y * picture.width() + x]) != qPremultiply(picture.pixel(x, y)))
                ++unlike;
    return unlike;
}
} // namespace

TEST(Startup, OpensOneWindowAndQuitsOnCtrlQ)
{
    E2EHarness h;
    ASSERT_TRUE(h.launch());
    const QString window = h.waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    EXPECT_EQ(h.visibleWindows().size(), 1);
    h.focus(window);
    h.key(QStringLiteral("ctrl+q"));
    EXPECT_EQ(h.waitForExit(), 0);
    EXPECT_FALSE(h.stderrHasSanitizerReport()) << h.standardError().toStdString();
    EXPECT_TRUE(h.standardError().contains(QLatin1String("App Build Info:[Velumo - ")));

    // Registered defaults live in memory only.
    QFile settings(h.settingsFile());
    if (settings.open(QIODevice::ReadOnly)) {
        const QByteArray text = settings.readAll();
        for (const char* key : {"HorizontalSize", "VerticalSize", "UndoLevels", "FileType", "AllowAntialias"})
            EXPECT_FALSE(text.contains(key)) << key;
    }
}

// The icon is read from its file for each window that asks, not kept: the
// first window and a later one both show it whole.
TEST(Startup, EveryWindowShowsTheProgramsIcon)
{
    E2EHarness h;
    const QImage picture = h.decodeIndependently(E2EHarness::buildDir() + QStringLiteral("/share/velumo/velumo.png"));
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(h.launch());
    const QString first = h.waitForWindow(QStringLiteral("Untitled"));
    ASSERT_FALSE(first.isEmpty()) << h.standardError().toStdString();
    // It comes a moment after the window shows.
    QList<quint32> words;
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return (words = iconWords(h, first)).size() > 2; }));
    EXPECT_EQ(iconPixelsUnlike(words, picture), 0);

    h.focus(first);
    h.key(QStringLiteral("ctrl+n"));
    const QString sheet = h.waitForWindow(QStringLiteral("^Picture Size$"));
    ASSERT_FALSE(sheet.isEmpty()) << h.standardError().toStdString();
    h.focus(sheet);
    h.key(QStringLiteral("Return"));
    ASSERT_TRUE(h.waitForNoWindow(QStringLiteral("^Picture Size$")));
    const QString second = h.waitForWindow(QStringLiteral("Untitled 2"));
    ASSERT_FALSE(second.isEmpty()) << h.standardError().toStdString();
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return (words = iconWords(h, second)).size() > 2; }));
    EXPECT_EQ(iconPixelsUnlike(words, picture), 0);
    h.quitCleanly(second);
}

TEST(Startup, RunsFromAnInstallPrefix)
{
    E2EHarness h;
    const QString prefix = installTree(h);
    ASSERT_FALSE(prefix.isEmpty());

    // The program alone in bin/, its private libraries and its helper in
    // folders of their own (none among every other program's in lib/), and
    // the shared files.
    QStringList stray;
    QDirIterator files(prefix, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = QDir(prefix).relativeFilePath(files.next());
        if (path != QLatin1String("bin/velumo") && !path.startsWith(QLatin1String("lib/velumo/")) &&
            path != QLatin1String("libexec/velumo/velumo-pacscript") && !path.startsWith(QLatin1String("share/")))
            stray << path;
    }
    EXPECT_TRUE(stray.isEmpty()) << stray.join(QStringLiteral(", ")).toStdString();
    for (const char* library : kPrivateLibraries)
        EXPECT_TRUE(QFile::exists(prefix + "/lib/velumo/" + library)) << library;
    EXPECT_TRUE(QFileInfo(prefix + "/libexec/velumo/velumo-pacscript").isExecutable());
    // The program finds them relative to itself, wherever the tree lies.
    int code = -1;
    const QString dynamic = h.run("readelf", {"-d", prefix + "/bin/velumo"}, 20000, &code);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(dynamic.contains(QLatin1String("(RUNPATH)")) && dynamic.contains(QLatin1String("[$ORIGIN/../lib/velumo]")))
        << dynamic.toStdString();

    // The desktop entry, as the desktop's own checker reads it.
    const QString checker = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(checker.isEmpty()) << "desktop-file-validate is missing (desktop-file-utils; tools/setup-deps.sh installs it)";
    const QString verdict = h.run(checker, {prefix + "/share/applications/velumo.desktop"}, 20000, &code);
    EXPECT_EQ(code, 0) << verdict.toStdString();
    EXPECT_TRUE(verdict.trimmed().isEmpty()) << verdict.toStdString();

    ASSERT_TRUE(h.launch({}, prefix + "/bin/velumo"));
    const QString window = h.waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    expectLibrariesOf(prefix, mappedFiles(h.processId()));
    h.focus(window);
    h.key("ctrl+q");
    EXPECT_EQ(h.waitForExit(), 0);
    EXPECT_FALSE(h.stderrHasSanitizerReport()) << h.standardError().toStdString();
}

// The proxy helper runs from the installed tree: a program of the tests
// that fetches the services' configuration as the program does, started
// from the installed bin/ (so that it takes the installed libraries), with
// the desktop's setting naming a proxy script. The service's address has
// nothing listening; only the proxy the script names, nginx, can answer.
TEST(Startup, AnInstalledTreeRunsItsProxyHelper)
{
    const QString problem = LocalServers::shared().startNginx();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const int nginx = LocalServers::shared().nginxPort();
    const int nobody = LocalServers::freePort();
    ASSERT_TRUE(LocalServers::shared().publishNginxFile(
        QStringLiteral("velumo-proxy.pac"),
        QStringLiteral("function FindProxyForURL(url, host) { return 'PROXY 127.0.0.1:%1'; }").arg(nginx).toUtf8()));
    // A configuration that names a newer version: its reminder shows once
    // the answer has come.
    ASSERT_TRUE(LocalServers::shared().publishNginxFile(
        QStringLiteral("mac/velumo/cfg.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><app><version>9.0</version>"
        "<url>http://127.0.0.1:1/store</url><whats_new><default>Faster brushes.</default></whats_new></app></config>\n"));

    E2EHarness h;
    const QString prefix = installTree(h);
    ASSERT_FALSE(prefix.isEmpty());
    const QString probe = prefix + QStringLiteral("/bin/velumo_config_probe");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELUMO_CONFIG_PROBE), probe));
    h.setSetting(QStringLiteral("VelumoServiceAddress"), QStringLiteral("http://127.0.0.1:%1").arg(nobody));
    h.setEnvironment(QStringLiteral("auto_proxy"), QStringLiteral("http://127.0.0.1:%1/velumo-proxy.pac").arg(nginx));
    ASSERT_TRUE(h.launch({}, probe));
    const QString alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty()) << h.standardError().toStdString();
    expectLibrariesOf(prefix, mappedFiles(h.processId()));
    QFile log(LocalServers::shared().nginxAccessLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray proxied = QStringLiteral("\"GET http://127.0.0.1:%1/mac/velumo/cfg.xml HTTP/1.1\" 200").arg(nobody).toUtf8();
    EXPECT_TRUE(log.readAll().contains(proxied)) << proxied.toStdString();

    ASSERT_TRUE(h.clickControl(QStringLiteral("Cancel"), alert));
    EXPECT_EQ(h.waitForExit(), 0) << h.standardError().toStdString();
}

TEST(Startup, NeitherTheWebEngineNorOpenGLLoadsBeforeAPageShows)
{
    E2EHarness h;
    ASSERT_TRUE(h.launch());
    const QString window = h.waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    // The window's controls are up too (the accessibility tree answers).
    ASSERT_TRUE(h.findControl(E2EHarness::kCanvasName, window).found);
    const QByteArray started = mappedFiles(h.processId());
    ASSERT_FALSE(started.isEmpty());
    for (const char* file : kWebEngineFiles)
        EXPECT_FALSE(started.contains(file)) << file;
    for (const char* file : kOpenGLDriverFiles)
        EXPECT_FALSE(started.contains(file)) << file;
    for (const char* file : kScriptEngineFiles)
        EXPECT_FALSE(started.contains(file)) << file;
    h.quitCleanly(window);

    // The same look finds the engine once a page shows: a program of the
    // tests that shows one.
    E2EHarness page;
    ASSERT_TRUE(page.launch({QStringLiteral("--web-view")}, QStringLiteral(VELUMO_PROMO_PROBE)));
    ASSERT_TRUE(page.waitForFile(page.workDir() + QStringLiteral("/ready.txt"))) << page.standardError().toStdString();
    const QByteArray shown = mappedFiles(page.processId());
    for (const char* file : kWebEngineFiles)
        EXPECT_TRUE(shown.contains(file)) << file;
}

TEST(Startup, LibrariesOfLaterFeaturesLoadWithTheirFirstUse)
{
    E2EHarness h;
    // GIF as the type new pictures are saved as, so that a plain Save As
    // writes one.
    QDir().mkpath(QFileInfo(h.settingsFile()).absolutePath());
    QSettings(h.settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("FileType"), QStringLiteral("GIF"));
    ASSERT_TRUE(h.launch());
    const QString window = h.waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    ASSERT_TRUE(h.findControl(E2EHarness::kCanvasName, window).found);
    const QByteArray started = mappedFiles(h.processId());
    ASSERT_TRUE(started.contains("libQt6Widgets.so")); // the look sees what is there
    for (const char* file : kLaterFeatureFiles)
        EXPECT_FALSE(started.contains(file)) << file;
    // The XML library (and its parser's set-up) comes with the first
    // document read: a fresh window reads none.
    EXPECT_FALSE(started.contains("libxml2.so"));
    for (const char* file : kCookieFiles)
        EXPECT_FALSE(started.contains(file)) << file;

    // Writing a GIF loads the GIF library, and the file it writes is one.
    const QString written = h.saveAs(window, h.workDir() + QStringLiteral("/first"), QStringLiteral("gif"));
    ASSERT_FALSE(written.isEmpty()) << h.standardError().toStdString();
    EXPECT_TRUE(h.identify(written).startsWith(QStringLiteral("GIF "))) << h.identify(written).toStdString();
    EXPECT_TRUE(mappedFiles(h.processId()).contains("libgif.so"));
    h.quitCleanly(window);
    EXPECT_FALSE(h.stderrHasSanitizerReport()) << h.standardError().toStdString();
}

TEST(Startup, ImageReadersLoadWithTheFirstPictureNotWithTheFirstLook)
{
    E2EHarness h;
    ASSERT_TRUE(h.launch());
    const QString window = h.waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    ASSERT_TRUE(h.findControl(E2EHarness::kCanvasName, window).found);
    // Made main and given a key, the window asks the (empty) clipboard
    // whether a picture can be pasted; the tree answers after that.
    h.focus(window);
    h.key(QStringLiteral("shift"));
    ASSERT_TRUE(h.findControl(QStringLiteral("Copy"), window).found);
    EXPECT_FALSE(mappedFiles(h.processId()).contains("/imageformats/"));

    // The same look finds a reader once a picture is copied: it goes to
    // the clipboard as TIFF too.
    h.key(QStringLiteral("ctrl+a"));
    h.key(QStringLiteral("ctrl+c"));
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return mappedFiles(h.processId()).contains("/imageformats/libqtiff"); }));
    // Selecting all counts as an edit: the program asks, "Don't Save".
    h.focus(window);
    h.key(QStringLiteral("ctrl+q"));
    const QString alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty()) << h.standardError().toStdString();
    h.focus(alert);
    h.key(QStringLiteral("ctrl+d"));
    EXPECT_EQ(h.waitForExit(), 0);
    EXPECT_FALSE(h.stderrHasSanitizerReport()) << h.standardError().toStdString();
}

// A picture opens with the one decoding library its kind needs, and with
// none of the toolkit's image format plug-ins where our own reader reads
// the kind (PNG, JPEG): a reader left to recognise the data asks every
// plug-in, which loads them all.
TEST(Startup, APictureLoadsOnlyTheReaderOfItsKind)
{
    E2EHarness h;
    const QString png = h.writeTestPicture(QStringLiteral("shown.png"), QSize(64, 48));
    const QString jpeg = h.workDir() + QStringLiteral("/shown.jpg");
    ASSERT_TRUE(QImage(png).save(jpeg, "JPEG"));
    const struct {
        QString file;
        const char* library; // the decoding library expected beside the program's own, or none
    } cases[] = {{png, nullptr}, {jpeg, "libjpeg.so"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ASSERT_TRUE(h.launch({c.file}));
        const QString window = h.waitForWindow(QFileInfo(c.file).fileName());
        ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
        EXPECT_EQ(h.canvasExtents(window).size(), QSize(64, 48));
        const QList<QByteArray> readers = [&] {
            QList<QByteArray> found;
            for (const QByteArray& line : mappedFiles(h.processId()).split('\n')) {
                const qsizetype at = line.indexOf("/imageformats/");
                if (at >= 0 && !found.contains(line.mid(at)))
                    found << line.mid(at);
            }
            return found;
        }();
        EXPECT_EQ(readers.join(' ').toStdString(), "");
        if (c.library) {
            EXPECT_TRUE(mappedFiles(h.processId()).contains(c.library));
        }
        h.quitCleanly(window);
    }
}
