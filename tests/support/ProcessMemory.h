#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QString>

#include <sys/stat.h>

// The memory a process holds, in KiB, as the kernel counts it: its anonymous
// pages (heap, stacks, private copies of file pages) plus every page of the
// memory files it holds open, whether mapped or not. The resident size
// alone would miss pages of a memory file that no mapping shows at the
// moment, and count twice those that two mappings show. -1 when the
// process cannot be read.
inline long processMemoryKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    long anonymous = -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            anonymous = line.mid(8).trimmed().split(' ').value(0).toLong();
    }
    if (anonymous < 0)
        return -1;
    long files = 0;
    QSet<quint64> counted; // a file open twice counts once
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& name : QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = fdDir + QLatin1Char('/') + name;
        if (!QFileInfo(path).symLinkTarget().startsWith(QLatin1String("/memfd:")))
            continue;
        struct stat info {};
        if (stat(QFile::encodeName(path).constData(), &info) == 0 && !counted.contains(quint64(info.st_ino))) {
            counted.insert(quint64(info.st_ino));
            files += long(info.st_blocks / 2); // 512-byte blocks
        }
    }
    return anonymous + files;
}
