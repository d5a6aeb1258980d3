// The online services of the real program's probes behind a proxy: what a
// proxy says in place of a tunnel to the HTTPS server is never taken for
// the server's answer. The proxies are a scripted one that answers every
// CONNECT with 403 and a forged body, and stock squid (open, and asking for
// Basic credentials); all on 127.0.0.1.
#include "E2EHarness.h"

#include "LocalServers.h"
#include "ScriptedHTTPServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

const QByteArray kForgedConfiguration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><app><version>99.0</version>"
                                        "<url>http://127.0.0.1:1/forged</url><whats_new><default>Forged by the proxy"
                                        "</default></whats_new></app></config>\n";

const QByteArray kForgedList = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>root</key><dict>"
                               "<key>forged</key><dict><key>title</key><dict><key>other</key><string>Forged App</string></dict>"
                               "<key>icon_name</key><string>forged.png</string>"
                               "<key>down_url</key><string>http://127.0.0.1:1/forged</string></dict></dict></dict></plist>\n";

QString readFailureText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ProxiedServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString nginx = LocalServers::shared().startNginx();
        ASSERT_TRUE(nginx.isEmpty()) << nginx.toStdString();
        const QString squid = LocalServers::shared().startSquid();
        ASSERT_TRUE(squid.isEmpty()) << squid.toStdString();
        // A proxy that answers every tunnel request with its own page.
        refuseWith(kForgedConfiguration);
    }

    // A tunnel request names no path: the proxy answers each with this body.
    void refuseWith(const QByteArray& body)
    {
        refusing.setScript(QStringLiteral("CONNECT"), [body](ScriptedHTTPServer::Exchange& e) {
            return e.send("HTTP/1.1 403 Forbidden\r\nContent-Type: application/xml\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        });
    }

    // The probe goes out through the proxy on that port, to the HTTPS
    // service address given, trusting nginx's certificate.
    void prepare(E2EHarness& h, int proxyPort, const QString& serviceAddress)
    {
        for (const char* name : { "http_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY" })
            h.unsetEnvironment(QString::fromLatin1(name));
        h.setEnvironment(QStringLiteral("https_proxy"), QStringLiteral("http://127.0.0.1:%1").arg(proxyPort));
        h.setEnvironment(QStringLiteral("SSL_CERT_FILE"), LocalServers::shared().certificateFile());
        h.setEnvironment(QStringLiteral("XDG_DATA_HOME"), h.workDir() + QStringLiteral("/data"));
        QDir().mkpath(QFileInfo(h.settingsFile()).absolutePath());
        QSettings settings(h.settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("VelumoServiceAddress"), serviceAddress);
    }

    static QString tlsAddress() { return QStringLiteral("https://127.0.0.1:%1").arg(LocalServers::shared().nginxTLSPort()); }

    ScriptedHTTPServer refusing;
};

} // namespace

// No alert shows, and the request fails with the proxy's status in its
// message, whether the refusal comes from the scripted proxy with a forged
// configuration as its body or from squid's own page for a closed port.
TEST_F(ProxiedServices, ARefusedTunnelShowsNoConfigurationAlert)
{
    const struct {
        const char* name;
        int proxyPort;
        QString address;
        const char* status;
    } cases[] = {
        { "scripted proxy, 403", refusing.port(), tlsAddress(), "403" },
        { "squid, closed port", LocalServers::shared().squidPort(),
            QStringLiteral("https://127.0.0.1:%1").arg(LocalServers::freePort()), "503" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2EHarness h;
        prepare(h, c.proxyPort, c.address);
        ASSERT_TRUE(h.launch({}, QStringLiteral(VELUMO_CONFIG_PROBE)));
        const QString failed = h.workDir() + QStringLiteral("/failed.txt");
        ASSERT_TRUE(h.waitForFile(failed)) << h.standardError().toStdString();
        const QString why = readFailureText(failed);
        EXPECT_TRUE(why.startsWith(QLatin1String("code=1 "))) << why.toStdString();
        EXPECT_TRUE(why.contains(QLatin1String(c.status))) << why.toStdString();
        EXPECT_TRUE(why.contains(QLatin1String("proxy"))) << why.toStdString();
        EXPECT_EQ(h.waitForExit(), 0) << h.standardError().toStdString();
        // No alert was painted, answered or followed.
        EXPECT_FALSE(QFile::exists(h.workDir() + QStringLiteral("/shown.txt")));
        EXPECT_FALSE(QFile::exists(h.workDir() + QStringLiteral("/answer.txt")));
        EXPECT_FALSE(QFile::exists(h.workDir() + QStringLiteral("/opened.txt")));
        EXPECT_FALSE(h.stderrHasSanitizerReport());
    }
}

// With the right credentials (kept where the program keeps them), the
// tunnel through a squid asking for Basic opens and the configuration from
// the HTTPS server arrives: its reminder shows.
TEST_F(ProxiedServices, ThroughSquidWithCredentialsTheConfigurationArrives)
{
    ASSERT_TRUE(LocalServers::shared().publishNginxFile(QStringLiteral("mac/velumo/cfg.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><app><version>9.0</version><url>http://127.0.0.1:1/store</url>"
        "<whats_new><default>Arrived through the tunnel.</default></whats_new></app></config>\n"));
    // A squid that offers Basic alone: the one with every scheme would be
    // answered with NTLM, which has no realm.
    const QString squid = LocalServers::shared().startSquidForScheme(QStringLiteral("basic"));
    if (!squid.isEmpty())
        GTEST_SKIP() << squid.toStdString();
    E2EHarness h;
    const int port = LocalServers::shared().squidSchemePort(QStringLiteral("basic"));
    prepare(h, port, tlsAddress());
    const QString store = h.workDir() + QStringLiteral("/data/Velumo/Velumo");
    ASSERT_TRUE(QDir().mkpath(store));
    QFile credentials(store + QStringLiteral("/credentials.json"));
    ASSERT_TRUE(credentials.open(QIODevice::WriteOnly));
    credentials.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    credentials.write(QJsonDocument(QJsonArray { QJsonObject {
                                        { QStringLiteral("host"), QStringLiteral("127.0.0.1") },
                                        { QStringLiteral("port"), port },
                                        { QStringLiteral("realm"), QStringLiteral("Velumo proxy") },
                                        { QStringLiteral("proxy"), true },
                                        { QStringLiteral("user"), LocalServers::userName() },
                                        { QStringLiteral("password"), LocalServers::password() },
                                    } })
                          .toJson());
    credentials.close();

    ASSERT_TRUE(h.launch({}, QStringLiteral(VELUMO_CONFIG_PROBE)));
    const QString alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    ASSERT_FALSE(alert.isEmpty()) << readFailureText(h.workDir() + QStringLiteral("/failed.txt")).toStdString() << "\n"
                                  << h.standardError().toStdString();
    bool sawText = false;
    for (const AccessibleControl& control : h.shownControls(alert))
        sawText |= control.name == QLatin1String("Arrived through the tunnel.");
    EXPECT_TRUE(sawText);
    ASSERT_TRUE(h.clickControl(QStringLiteral("Cancel"), alert));
    EXPECT_EQ(h.waitForExit(), 0) << h.standardError().toStdString();
    EXPECT_FALSE(QFile::exists(h.workDir() + QStringLiteral("/failed.txt")));
}

// The my-apps list through the refusing proxy: the failure message shows,
// and neither the forged row nor its icon.
TEST_F(ProxiedServices, ARefusedTunnelListsNoRowAndDrawsNoIcon)
{
    refuseWith(kForgedList);
    E2EHarness h;
    prepare(h, refusing.port(), tlsAddress());
    ASSERT_TRUE(h.launch({}, QStringLiteral(VELUMO_MYAPPS_PROBE)));
    const QString window = h.waitForWindow(QStringLiteral("^My apps probe$"));
    ASSERT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    ASSERT_TRUE(h.clickControl(QStringLiteral("More Apps"), window)) << h.standardError().toStdString();
    ASSERT_TRUE(h.findControl(QStringLiteral("The list could not be loaded.")).found) << h.standardError().toStdString();
    for (const AccessibleControl& control : h.everyObject()) {
        EXPECT_FALSE(control.name.contains(QLatin1String("Forged"))) << control.name.toStdString();
    }
    EXPECT_FALSE(h.stderrHasSanitizerReport());
}
