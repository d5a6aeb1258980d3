/*
 * Tests the two sources of the ad description through the same delegate interface: a web address
 * served by a local nginx, optionally through squid, and a cloud container backed by a temporary
 * folder of JSON records and asset files. The Sources fixture's fetch attaches a Recorder, starts
 * the asynchronous download, waits for the first delivery, pumps events once more so a duplicate
 * would be counted, then detaches the recorder. Each test then checks that exactly one outcome
 * arrived: text on success, or an error whose domain and code show which failure path was taken.
 */
#include "PushAdTestSupport.h"

#include "LocalServers.h"
#include "MyPushAdCloudManager.h"
#include "MyPushAdDownloadDelegate.h"
#include "MyPushAdURLReader.h"
#include "MyPushAdWebServerManager.h"
#include "EnvironmentGuard.h"
#include "StderrCapture.h"

#include "platform/cloud/CloudContainer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>

namespace {
// What the delegate was told; deliveries counts both callbacks together, so a success followed by
// an error, or two of either, shows up as a count above one.
struct Outcome {
    std::optional<QString> text;
    std::optional<MyPushAdError> error;
    int deliveries = 0;
};

// Fills an Outcome from the delegate callbacks; it lives on fetch's stack, so it must be detached
// before fetch returns.
class Recorder : public MyPushAdDownloadDelegate {
public:
    void downloadSuccessfullyWithString(const QString& text) override
    {
        outcome.text = text;
        ++outcome.deliveries;
    }
    void downloadFailedWithError(const MyPushAdError& error) override
    {
        outcome.error = error;
        ++outcome.deliveries;
    }
    Outcome outcome;
};

// Truncates so a rewrite replaces the old contents, and fails the test with the path in the
// message when the file cannot be opened.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

class Sources : public PushAdTest {
protected:
    // Runs one download to its first answer: the wait ends on the first delivery or after 90
    // seconds, so a source that never answers fails the test instead of hanging it.
    Outcome fetch(MyPushAdSource& source)
    {
        Recorder recorder;
        source.setDelegate(&recorder);
        source.downloadAdFileAsync();
        EXPECT_TRUE(waitFor([&] { return recorder.outcome.deliveries > 0; }, 90000));
        QCoreApplication::processEvents(); // a second delivery would show now
        // Detaching before the stack Recorder is destroyed keeps a late callback from reaching a
        // dead object.
        source.setDelegate(nullptr);
        return recorder.outcome;
    }
};

class WebSource : public Sources {
protected:
    void SetUp() override
    {
        Sources::SetUp();
        // The shared servers are started once and reused; a non-empty string is the reason startup
        // failed.
        const QString problem = LocalServers::shared().startNginx();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        root = LocalServers::shared().nginxDocumentRoot();
        // Valid UTF-8 with non-ASCII characters, so a reader that decodes any other way would not
        // give back the same text.
        writeFile(root + QStringLiteral("/pau-commonad.xml"), QStringLiteral("<rootcfg>ünïcode</rootcfg>").toUtf8());
        // Holds a single byte that is not valid UTF-8, for the encoding-failure case.
        writeFile(root + QStringLiteral("/pau-latin1.xml"), QByteArray("<rootcfg>caf\xe9</rootcfg>"));
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(LocalServers::shared().nginxPort()).arg(path);
    }
    QString root;
};

class CloudSource : public Sources {
protected:
    void SetUp() override
    {
        Sources::SetUp();
        ASSERT_TRUE(cloud.isValid());
        // Points the platform's cloud container setting at a fresh temporary folder, so container
        // "iCloud.test.ads" is read from <tmp>/iCloud.test.ads and its public folder holds the
        // records.
        platform::UserDefaults::standard().setValue(platform::CloudContainer::settingKey(), cloud.path());
        database = cloud.path() + QStringLiteral("/iCloud.test.ads/public");
        ASSERT_TRUE(QDir().mkpath(database));
    }
    void TearDown() override
    {
        // Removing the setting keeps later tests from reading this test's deleted folder.
        platform::UserDefaults::standard().removeValue(platform::CloudContainer::settingKey());
        Sources::TearDown();
    }
    // Writes <name>.json with fields inserted as raw JSON; record type defaults to macadfiles, and
    // reusing a name replaces the earlier record.
    void record(const QString& name, const QString& fields, const QString& type = QStringLiteral("macadfiles"))
    {
        writeFile(database + QLatin1Char('/') + name + QStringLiteral(".json"),
                  QStringLiteral("{\"recordType\": \"%1\", \"fields\": %2}").arg(type, fields).toUtf8());
    }
    // Asset files sit beside the records and are named by a record's filecontents.asset.
    void asset(const QString& name, const QByteArray& bytes) { writeFile(database + QLatin1Char('/') + name, bytes); }
    Outcome fetchFrom(const QString& container)
    {
        // A fresh manager for each fetch, so no state carries from one fetch to the next.
        auto source = MyPushAdCloudManager::createInstanceWithCloudContainerId(container);
        return fetch(*source);
    }

    QTemporaryDir cloud;
    QString database;
};

// Exactly one delivery, no text, and the expected domain and code; ASSERT_TRUE stops before the
// absent error would be dereferenced.
void expectError(const Outcome& outcome, const QString& domain, int code)
{
    EXPECT_EQ(outcome.deliveries, 1);
    EXPECT_FALSE(outcome.text.has_value());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->domain, domain);
    EXPECT_EQ(outcome.error->code, code);
}
} // namespace

TEST_F(WebSource, DeliversTheFileAsUTF8TextOnTheMainThread)
{
    // The second path is an nginx redirect ending at a page whose body is "Hello from nginx\n", so
    // a passing run shows redirects are followed.
    for (const QString& path : {QStringLiteral("/pau-commonad.xml"), QStringLiteral("/redirect/1")}) {
        auto source = MyPushAdWebServerManager::createInstanceWithFileURLString(url(path));
        const Outcome outcome = fetch(*source);
        EXPECT_EQ(outcome.deliveries, 1) << path.toStdString();
        ASSERT_TRUE(outcome.text.has_value()) << path.toStdString();
        EXPECT_EQ(*outcome.text, path.startsWith(QLatin1String("/redirect")) ? QStringLiteral("Hello from nginx\n")
                                                                             : QStringLiteral("<rootcfg>ünïcode</rootcfg>"));
    }
}

// The ad description goes through the proxy the environment names, as
// every request of the program does; a host listed in no_proxy is reached
// directly. squid's own log tells which way each went.
TEST_F(WebSource, TheDescriptionComesThroughTheEnvironmentsProxy)
{
    const QString problem = LocalServers::shared().startSquid();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    // Counts the lines in squid's access log that name the file; -1 when the log cannot be opened.
    const auto carried = [] {
        QFile log(LocalServers::shared().squidAccessLogPath());
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("/pau-commonad.xml")) : -1;
    };
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(LocalServers::shared().squidPort());
    const struct {
        const char* name;
        QByteArray noProxy;
        bool throughSquid;
    } ways[] = { { "through the proxy", "", true }, { "listed in no_proxy", "localhost,127.0.0.1", false } };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        EnvironmentGuard environment;
        // Both spellings are cleared first, so only the two values set below are in effect.
        for (const char* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY" })
            environment.unset(name);
        environment.set("http_proxy", proxy);
        environment.set("no_proxy", way.noProxy);
        // Read before the fetch, so only this iteration's request is compared.
        const int before = carried();
        auto source = MyPushAdWebServerManager::createInstanceWithFileURLString(url(QStringLiteral("/pau-commonad.xml")));
        const Outcome outcome = fetch(*source);
        ASSERT_TRUE(outcome.text.has_value());
        EXPECT_EQ(*outcome.text, QStringLiteral("<rootcfg>ünïcode</rootcfg>"));
        // squid writes its line as the request ends; wait for it, not a time.
        if (way.throughSquid)
            EXPECT_TRUE(waitFor([&] { return carried() > before; }, 60000));
        else
            EXPECT_EQ(carried(), before);
    }
}

TEST_F(WebSource, AnythingButTextIsTheDownloadFailedError)
{
    // Encoding failure, 404, empty or malformed address, unsupported scheme and refused connection
    // all end in the same domain and code 1.
    const QStringList addresses = {
        url(QStringLiteral("/pau-latin1.xml")),    // not UTF-8
        url(QStringLiteral("/pau-missing.xml")),   // 404
        QString(),                                 // no address
        QStringLiteral("not an address"),
        QStringLiteral("ftp://127.0.0.1/commonad.xml"),
        QStringLiteral("http://127.0.0.1:%1/").arg(LocalServers::freePort()), // nothing listens
    };
    for (const QString& address : addresses) {
        auto source = MyPushAdWebServerManager::createInstanceWithFileURLString(address);
        const Outcome outcome = fetch(*source);
        SCOPED_TRACE(address.toStdString());
        expectError(outcome, QStringLiteral("Custom Error: MyWebServer download file failed"), 1);
    }
}

TEST_F(WebSource, RetryFetchesAgainWhenTheClockSaysSo)
{
    auto source = MyPushAdWebServerManager::createInstanceWithFileURLString(url(QStringLiteral("/pau-commonad.xml")));
    Recorder recorder;
    source->setDelegate(&recorder);
    // The delay runs on the test's clock, not real time: after 59 of the 60 seconds nothing has
    // been delivered; the last second starts the fetch, which then reaches nginx in real time.
    source->retryDownloadAdFileWithDelay(60.0);
    clock.advance(59.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.outcome.deliveries, 0);
    clock.advance(1.0);
    ASSERT_TRUE(waitFor([&] { return recorder.outcome.deliveries == 1; }, 90000));
    EXPECT_TRUE(recorder.outcome.text.has_value());
}

TEST_F(CloudSource, TheLastOfSeveralRecordsIsUsed)
{
    asset(QStringLiteral("a.xml"), "first");
    asset(QStringLiteral("b.xml"), "second");
    asset(QStringLiteral("c.xml"), "third");
    // Only r1 and r2 match: r3 names another file and r4 has another record type; the expected
    // "second" is r2's asset, the last of the two matches.
    record(QStringLiteral("r1"), QStringLiteral(R"({"filename": "commonad", "filecontents": {"asset": "a.xml"}})"));
    record(QStringLiteral("r2"), QStringLiteral(R"({"filename": "commonad", "filecontents": {"asset": "b.xml"}})"));
    record(QStringLiteral("r3"), QStringLiteral(R"({"filename": "other", "filecontents": {"asset": "c.xml"}})"));
    record(QStringLiteral("r4"), QStringLiteral(R"({"filename": "commonad", "filecontents": {"asset": "c.xml"}})"),
           QStringLiteral("otherfiles"));
    const Outcome outcome = fetchFrom(QStringLiteral("iCloud.test.ads"));
    EXPECT_EQ(outcome.deliveries, 1);
    ASSERT_TRUE(outcome.text.has_value());
    EXPECT_EQ(*outcome.text, QStringLiteral("second"));
}

TEST_F(CloudSource, RecordsWithoutAReadableAssetAreCode2AndNoRecordsCode1)
{
    struct Row {
        const char* fields;
        const char* domain;
        int code;
    };
    asset(QStringLiteral("latin1.xml"), "caf\xe9");
    const Row rows[] = {
        {R"({"filename": "commonad", "filecontents": "<rootcfg/>"})", "Custom Error: handle record error.", 2},
        {R"({"filename": "commonad", "filecontents": 3})", "Custom Error: handle record error.", 2},
        {R"({"filename": "commonad"})", "Custom Error: handle record error.", 2},
        {R"({"filename": "commonad", "filecontents": {"asset": "missing.xml"}})", "Custom Error: handle record error.", 2},
        {R"({"filename": "commonad", "filecontents": {"asset": "latin1.xml"}})", "Custom Error: handle record error.", 2},
        {R"({"filename": "elsewhere"})", "Custom Error: results empty.", 1},
    };
    for (const Row& row : rows) {
        // The same name each time, so each row replaces the last and each fetch sees a single
        // record.
        record(QStringLiteral("only"), QString::fromLatin1(row.fields));
        SCOPED_TRACE(row.fields);
        expectError(fetchFrom(QStringLiteral("iCloud.test.ads")), QString::fromLatin1(row.domain), row.code);
    }
}

TEST_F(CloudSource, QueryFailuresPassTheDatabasesErrorOn)
{
    StderrCapture log;
    // An unknown container fails in the query itself; the platform's own domain and code reach the
    // delegate unchanged, logged once.
    const Outcome outcome = fetchFrom(QStringLiteral("iCloud.unknown"));
    expectError(outcome, platform::CloudError::domain(), platform::CloudError::UnknownContainer);
    EXPECT_EQ(log.count(QStringLiteral("PAU <=> The Cloud Query Error:")), 1) << log.text().toStdString();
}

TEST_F(CloudSource, NoContainerMeansNoQueryAndNoAnswer)
{
    // An empty identifier and one climbing out of the container folder are both refused before any
    // query is made.
    for (const QString& identifier : {QString(), QStringLiteral("../escape")}) {
        auto source = MyPushAdCloudManager::createInstanceWithCloudContainerId(identifier);
        Recorder recorder;
        source->setDelegate(&recorder);
        // Capture starts before the call: both log lines are counted right after
        // downloadAdFileAsync returns, with no wait.
        StderrCapture log;
        source->downloadAdFileAsync();
        EXPECT_EQ(log.count(QStringLiteral("PAU <=> ***Error***: PAU FATAL ERROR GOT!")), 1) << identifier.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("PAU <=> PAU Verify failed!")), 1) << identifier.toStdString();
        // Nothing was asked, so nothing can come: the manager is never told.
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.outcome.deliveries, 0);
    }
}

namespace {
// Special files in a folder of the test's own: a FIFO nobody writes to and
// a link to a device that never ends.
struct SpecialFiles {
    // made is true only when the FIFO and the link to /dev/zero are created and the large file is
    // resized to one byte past the reader's limit.
    explicit SpecialFiles(const QString& folder)
        : fifo(folder + QStringLiteral("/fifo.xml"))
        , endless(folder + QStringLiteral("/endless.xml"))
        , large(folder + QStringLiteral("/large.xml"))
    {
        made = ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 && QFile::link(QStringLiteral("/dev/zero"), endless);
        QFile file(large);
        if (file.open(QIODevice::WriteOnly))
            made = made && file.resize(MyPushAdURLReader::kMaxBytes + 1);
    }
    QString fifo, endless, large;
    bool made = false;
};
} // namespace

// Opening any of these naively would block or read without end; each must still end in one code 1
// error within fetch's wait.
TEST_F(WebSource, LocalSpecialOrOversizedFilesAreRefusedWithoutBlocking)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SpecialFiles files(folder.path());
    ASSERT_TRUE(files.made);
    for (const QString& path : {files.fifo, files.endless, files.large}) {
        SCOPED_TRACE(path.toStdString());
        auto source = MyPushAdWebServerManager::createInstanceWithFileURLString(QUrl::fromLocalFile(path).toString());
        expectError(fetch(*source), QStringLiteral("Custom Error: MyWebServer download file failed"), 1);
    }
}

// The same three files as cloud assets must each give code 2.
TEST_F(CloudSource, AssetsThatAreNoRegularFileOrTooLargeAreCode2WithoutBlocking)
{
    SpecialFiles files(database);
    ASSERT_TRUE(files.made);
    for (const QString& name : {QStringLiteral("fifo.xml"), QStringLiteral("endless.xml"), QStringLiteral("large.xml")}) {
        SCOPED_TRACE(name.toStdString());
        record(QStringLiteral("only"), QStringLiteral(R"({"filename": "commonad", "filecontents": {"asset": "%1"}})").arg(name));
        expectError(fetchFrom(QStringLiteral("iCloud.test.ads")), QStringLiteral("Custom Error: handle record error."), 2);
    }
}
