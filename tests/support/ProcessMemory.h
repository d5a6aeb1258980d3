#pragma once

#include "../../platform/foundation/AddressSanitizer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QString>

#include <sys/stat.h>

// Every page of the memory files a process holds open, whether mapped or
// not, in KiB (a file open twice counts once). -1 when the process cannot
// be read.
inline long memoryFilesKiB(qint64 pid)
{
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    if (!QFileInfo(fdDir).isDir())
        return -1;
    long files = 0;
    QSet<quint64> counted;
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
    return files;
}

// Whether a process's own memory count says what the code holds. Under the
// address sanitizer freed blocks wait in a quarantine and every allocation
// has a shadow, so the count grows by megabytes the code never kept; a
// bound on it holds there only with a margin that would let real faults by.
#if defined(VELUMO_ADDRESS_SANITIZER)
inline constexpr bool processMemoryCountsTheCode = false;
#else
inline constexpr bool processMemoryCountsTheCode = true;
#endif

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
    const long files = memoryFilesKiB(pid);
    if (anonymous < 0 || files < 0)
        return -1;
    return anonymous + files;
}

// The anonymous pages of this process's mappings that lie over the bytes
// [from, from + bytes), in KiB: pages of anonymous memory written at least
// once, and private copies of a file's pages made by a write. What only
// mapped a file's pages, or only read, counts nothing. From the kernel's
// account of each mapping (/proc/self/smaps), whole: anonymous mappings
// that lie next to each other may be one, so ask it of a mapping of a
// file (a picture in its memory file). -1 when it cannot be read.
// One figure of the kernel's account (/proc/self/smaps) of the mappings
// that lie over the bytes [from, from + bytes), in KiB: "Rss", "Anonymous"
// and the like. -1 when it cannot be read.
inline long mappedKiB(const void* from, std::size_t bytes, const QByteArray& figure)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const quintptr start = quintptr(from);
    const quintptr end = start + bytes;
    long total = 0;
    bool inside = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && space > dash) { // a mapping's own line: its range, then what it maps
            bool ok1 = false, ok2 = false;
            const quintptr low = quintptr(line.left(dash).toULongLong(&ok1, 16));
            const quintptr high = quintptr(line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16));
            if (ok1 && ok2) {
                inside = low < end && start < high;
                continue;
            }
        }
        if (inside && line.startsWith(figure + ':'))
            total += line.mid(figure.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return total;
}

inline long mappedAnonymousKiB(const void* from, std::size_t bytes)
{
    return mappedKiB(from, bytes, "Anonymous");
}
