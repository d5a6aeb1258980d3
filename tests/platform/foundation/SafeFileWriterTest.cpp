#include "platform/foundation/SafeFileWriter.h"

#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>

using platform::SafeFileWriter;

namespace {
QByteArray writtenBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that no file system can make smaller.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(55);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}
} // namespace

TEST(SafeFileWriter, SaysWhyInTheUsersWords)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.png"));
    const struct {
        int error;
        const char* deviceReason;
        qint64 needed;
        const char* expected;
    } cases[] = {
        // A write that stopped short, which the file object calls no error.
        {ENOSPC, "Unknown error", 10, "There is not enough space on the disk."},
        {ENOSPC, "", 10, "There is not enough space on the disk."},
        {EDQUOT, "Unknown error", 10, "There is not enough space on the disk: the disk quota is used up."},
        // Whatever the error, more than the disk holds does not fit.
        {0, "Unknown error", qint64(1) << 60, "There is not enough space on the disk: the file needs"},
        {EACCES, "Permission denied", 10, "Permission denied"},
        {EIO, "Unknown error", 10, "Input/output error"},
        {0, "Unknown error", 10, "The file could not be written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const QString reason = SafeFileWriter::failureReason(c.error, QString::fromUtf8(c.deviceReason), path, c.needed);
        EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.expected))) << reason.toStdString();
    }
}

// A disk mounted read-only and a folder another program renamed or removed
// are said as what they are, with the way out, not as the file object's
// "not writable" or "No such file or directory".
TEST(SafeFileWriter, AReadOnlyDiskAndAFolderThatIsGoneAreSaidAsSuch)
{
    const QString readOnly = QStringLiteral("The disk is read-only: nothing can be saved on it. Save As can keep "
                                            "the picture elsewhere.");
    const auto gone = [](const QString& folder) {
        return QStringLiteral("The folder “%1” is gone: another program may have renamed, moved or deleted it. "
                              "Save As can keep the picture elsewhere.")
            .arg(folder);
    };
    QTemporaryDir top;
    // Each case leaves the file at its path unwritable and says what the
    // message must be; a null message: the case cannot be set up here.
    const struct {
        const char* name;
        std::function<QString(QString& path, QString& whyNot)> setUp;
    } cases[] = {
        {"folder renamed",
         [&](QString& path, QString&) {
             const QString folder = top.filePath(QStringLiteral("renamed"));
             QDir().mkdir(folder);
             path = folder + QStringLiteral("/a.png");
             SafeFileWriter::write(path, "old", nullptr);
             QDir().rename(folder, top.filePath(QStringLiteral("renamed-by-another")));
             return gone(QStringLiteral("renamed"));
         }},
        {"folder removed",
         [&](QString& path, QString&) {
             const QString folder = top.filePath(QStringLiteral("removed"));
             QDir().mkdir(folder);
             path = folder + QStringLiteral("/a.png");
             SafeFileWriter::write(path, "old", nullptr);
             QDir(folder).removeRecursively();
             return gone(QStringLiteral("removed"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString path;
        QString whyNot;
        const QString expected = c.setUp(path, whyNot);
        QString reason;
        EXPECT_FALSE(SafeFileWriter::write(path, "new", &reason));
        EXPECT_EQ(reason, expected);
    }

    // A real read-only mount, with the file there and a new one.
    SmallDisk disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString existing = disk.filePath(QStringLiteral("old.png"));
    ASSERT_TRUE(SafeFileWriter::write(existing, "old", nullptr));
    if (!disk.remountReadOnly())
        GTEST_SKIP() << disk.whyNot().toStdString();
    for (const QString& path : {existing, disk.filePath(QStringLiteral("new.png"))}) {
        SCOPED_TRACE(path.toStdString());
        QString reason;
        EXPECT_FALSE(SafeFileWriter::write(path, "new", &reason));
        EXPECT_EQ(reason, readOnly);
    }
    EXPECT_EQ(writtenBytes(existing), QByteArray("old"));
}

// The file's bytes may come as they are made; it is written whole or not
// at all, and the check just before it replaces the old file may keep the
// old one. The stamp handed back is of the file written, whatever takes
// the path after.
TEST(SafeFileWriter, AFileMadeAsItGoesIsWrittenWholeOrNotAtAll)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(SafeFileWriter::write(path, "old", nullptr));
    const QByteArray bytes = noise(1 << 20);
    const auto inPieces = [&bytes](const platform::ByteSink& sink, QString*) {
        for (qsizetype at = 0; at < bytes.size(); at += 1000) {
            if (!sink(bytes.constData() + at, std::size_t(std::min<qsizetype>(1000, bytes.size() - at))))
                return false;
        }
        return true;
    };
    const auto onlyTheFile = [&] {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden) == QStringList{QStringLiteral("a.png")};
    };

    // The maker gives up halfway: its words, and the old file.
    SafeFileWriter::Result result = SafeFileWriter::write(path, [&](const platform::ByteSink& sink, QString* reason) {
        sink(bytes.constData(), 4096);
        *reason = QStringLiteral("the encoder gave up");
        return false;
    });
    EXPECT_EQ(result.outcome, SafeFileWriter::Outcome::Failed);
    EXPECT_EQ(result.reason, QStringLiteral("the encoder gave up"));
    EXPECT_EQ(writtenBytes(path), QByteArray("old"));
    EXPECT_TRUE(onlyTheFile());

    // The last look before the commit declines: the old file stays.
    bool asked = false;
    result = SafeFileWriter::write(path, inPieces, [&] {
        asked = true;
        return false;
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(result.outcome, SafeFileWriter::Outcome::Declined);
    EXPECT_EQ(writtenBytes(path), QByteArray("old"));
    EXPECT_TRUE(onlyTheFile());

    // Memory running short while the bytes are made: the exception goes on,
    // and so does the new file.
    EXPECT_THROW(SafeFileWriter::write(path,
                                       [&](const platform::ByteSink& sink, QString*) -> bool {
                                           sink(bytes.constData(), 4096);
                                           throw std::bad_alloc();
                                       }),
                 std::bad_alloc);
    EXPECT_EQ(writtenBytes(path), QByteArray("old"));
    EXPECT_TRUE(onlyTheFile());

    result = SafeFileWriter::write(path, inPieces, [] { return true; });
    ASSERT_EQ(result.outcome, SafeFileWriter::Outcome::Written);
    EXPECT_EQ(writtenBytes(path), bytes);
    EXPECT_EQ(result.written, platform::FileStamp::of(path));
    EXPECT_TRUE(onlyTheFile());
    // Another file takes the path: the stamp still names ours.
    const QString beside = folder.filePath(QStringLiteral("theirs"));
    ASSERT_TRUE(SafeFileWriter::write(beside, bytes, nullptr));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(beside, path));
    EXPECT_NE(result.written, platform::FileStamp::of(path));
}

TEST(SafeFileWriter, AFullDiskIsSaidPlainlyAndTheOldFileStaysByteForByte)
{
    SmallDisk disk(256 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    const QString path = disk.filePath(QStringLiteral("old.png"));
    const QByteArray old = noise(64 * 1024);
    ASSERT_TRUE(SafeFileWriter::write(path, old, nullptr));
    ASSERT_TRUE(disk.fillLeaving(16 * 1024));

    // Bigger than the room left, and than what a single write may take.
    QString reason;
    EXPECT_FALSE(SafeFileWriter::write(path, noise(96 * 1024), &reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("There is not enough space on the disk"))) << reason.toStdString();
    EXPECT_EQ(writtenBytes(path), old);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), (QStringList{QStringLiteral("filler"), QStringLiteral("old.png")}));

    // What fits is written whole.
    const QByteArray small = noise(4 * 1024);
    EXPECT_TRUE(SafeFileWriter::write(path, small, &reason)) << reason.toStdString();
    EXPECT_EQ(writtenBytes(path), small);
}
