#include "platform/foundation/SafeFileWriter.h"

#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

using platform::SafeFileWriter;

namespace {
QByteArray readAll(const QString& path)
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

TEST(SafeFileWriter, AFolderRemovedMeanwhileIsSaidAsTheSystemSaysIt)
{
    QTemporaryDir folder;
    const QString gone = folder.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkdir(gone));
    const QString path = gone + QStringLiteral("/old.png");
    ASSERT_TRUE(SafeFileWriter::write(path, "old content", nullptr));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    QString reason;
    EXPECT_FALSE(SafeFileWriter::write(path, "new content", &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_NE(reason, QStringLiteral("Unknown error"));
    EXPECT_NE(reason, QStringLiteral("The file could not be written."));
    EXPECT_FALSE(QFile::exists(gone));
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
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), (QStringList{QStringLiteral("filler"), QStringLiteral("old.png")}));

    // What fits is written whole.
    const QByteArray small = noise(4 * 1024);
    EXPECT_TRUE(SafeFileWriter::write(path, small, &reason)) << reason.toStdString();
    EXPECT_EQ(readAll(path), small);
}
