#pragma once

#include <QByteArray>
#include <QFile>
#include <QStorageInfo>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

// A small file system of the test's own (a tmpfs of the given size), to
// fill up: what a full disk does to a save. Mounting takes the right to
// mount (root); where it is refused, mounted() is false and whyNot() says
// why, for the test's skip message. The file system goes with the object.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes)
    {
        if (!m_folder.isValid()) {
            m_whyNot = QStringLiteral("no temporary folder to mount on");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
        if (::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            m_whyNot = QStringLiteral("a small tmpfs cannot be mounted here (%1); the test needs the right to mount")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        // Lazily, so a file a program still holds open does not keep it.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // The file system stays, read-only from now on; false (with whyNot())
    // when the system refused.
    bool remountReadOnly()
    {
        if (::mount(nullptr, QFile::encodeName(m_folder.path()).constData(), nullptr,
                    MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0)
            return true;
        m_whyNot = QStringLiteral("the tmpfs cannot be mounted read-only here (%1)")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }
    qint64 bytesFree() const { return QStorageInfo(path()).bytesAvailable(); }

    // Takes up the room until at most `left` bytes are free (less when the
    // file system counts in blocks); false when it could not.
    bool fillLeaving(qint64 left)
    {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray block(4096, '\x5a');
        while (bytesFree() > left) {
            if (filler.write(block) != block.size() || !filler.flush())
                break;
        }
        return bytesFree() <= left;
    }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    QString m_whyNot;
};
