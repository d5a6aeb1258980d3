/*
 * Tests two readers of a JSON file given by path or local URL. jsonDict returns the top-level
 * object with values of any kind. jsonSimpleDict returns the object only when every value is text.
 * Every other input gives an empty map. The fixture writes its inputs into a temporary folder that
 * is removed along with the fixture.
 */
#include "JSONSerialization.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class JSONSerializationTest : public ::testing::Test {
protected:
    // The path is returned even when the file could not be opened; the failed open shows up as a
    // test failure.
    QString write(const QString& name, const QByteArray& contents)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(JSONSerializationTest, ObjectsWithTextAndOtherValues)
{
    const QString texts = write("texts.json", R"({"a": "x", "b": "y"})");
    const QString mixed = write("mixed.json", R"({"a": "x", "n": 3, "o": {"k": [1, true, null]}})");

    const QMap<QString, QString> simple = JSONSerialization::jsonSimpleDict(texts);
    EXPECT_EQ(simple, (QMap<QString, QString> { { "a", "x" }, { "b", "y" } }));
    EXPECT_EQ(JSONSerialization::jsonSimpleDict(QUrl::fromLocalFile(texts)), simple);

    const QVariantMap dict = JSONSerialization::jsonDict(mixed);
    ASSERT_EQ(dict.size(), 3);
    EXPECT_EQ(dict["a"].toString(), "x");
    EXPECT_EQ(dict["n"].toInt(), 3);
    EXPECT_EQ(dict["o"].toMap()["k"].toList().size(), 3);
    // One value that is not text empties the whole simple dictionary.
    EXPECT_TRUE(JSONSerialization::jsonSimpleDict(mixed).isEmpty());
}

TEST_F(JSONSerializationTest, EverythingElseGivesAnEmptyDictionary)
{
    // Arrays, empty files, scalars, truncated JSON, a missing file, a folder and an empty path all
    // give the empty result.
    const QString cases[] = {
        write("array.json", "[1, 2]"),
        write("empty.json", ""),
        write("scalar.json", "\"text\""),
        write("broken.json", "{\"a\": "),
        dir.filePath("missing.json"),
        dir.path(), // a folder
        QString(),
    };
    for (const QString& path : cases) {
        EXPECT_TRUE(JSONSerialization::jsonDict(path).isEmpty()) << path.toStdString();
        EXPECT_TRUE(JSONSerialization::jsonSimpleDict(path).isEmpty()) << path.toStdString();
    }
    EXPECT_TRUE(JSONSerialization::jsonDict(QUrl()).isEmpty());
    // A URL that is empty or not a local file also gives an empty map.
    EXPECT_TRUE(JSONSerialization::jsonDict(QUrl("http://h/x.json")).isEmpty());
}

TEST_F(JSONSerializationTest, SpecialFilesGiveAnEmptyDictionaryWithoutWaiting)
{
    const QString fifo = dir.filePath("fifo.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Should a read wait for a writer of the FIFO, this one comes after a
    // while and lets it go on (with nothing), so the test ends either way.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool released = false;
    // Opening the FIFO for writing without blocking frees a reader blocked on it; released records
    // that this was needed, and the final check requires that it was not.
    std::thread releaser([&] {
        std::unique_lock guard(lock);
        // The predicate form returns true as soon as done is set, so a test that finished in time
        // never touches the FIFO.
        if (finished.wait_for(guard, std::chrono::seconds(30), [&] { return done; }))
            return;
        released = true;
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    // /dev/zero never ends, so a reader that read to the end would never return.
    for (const QString& path : { fifo, QStringLiteral("/dev/zero") }) {
        EXPECT_TRUE(JSONSerialization::jsonDict(path).isEmpty()) << path.toStdString();
        EXPECT_TRUE(JSONSerialization::jsonSimpleDict(QUrl::fromLocalFile(path)).isEmpty()) << path.toStdString();
    }
    {
        std::lock_guard guard(lock);
        done = true;
    }
    finished.notify_all();
    releaser.join();
    EXPECT_FALSE(released);
}
