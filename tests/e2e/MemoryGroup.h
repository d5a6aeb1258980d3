#pragma once

#include "E2EHarness.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <unistd.h>

// A memory control group of the test's own with a limit, which the program
// joins as it starts (through a small launcher script). Making one takes
// root and a memory controller (cgroup v1 here, else v2); where it cannot be
// made, whyNot() says why, for the skip message. The group goes with the
// object, once the program has left it.
class MemoryGroup {
public:
    explicit MemoryGroup(qint64 limit)
    {
        const QString name = QStringLiteral("velumo-e2e-%1").arg(::getpid());
        const QString v1 = QStringLiteral("/sys/fs/cgroup/memory/") + name;
        const QString v2 = QStringLiteral("/sys/fs/cgroup/") + name;
        // A folder made where no control group file system is mounted would
        // hold plain files: only the kernel's own cgroup.procs tells.
        if (QDir().mkdir(v1) && QFile::exists(v1 + QStringLiteral("/cgroup.procs"))
            && write(v1 + QStringLiteral("/memory.limit_in_bytes"), limit)) {
            m_folder = v1;
        } else {
            QDir().rmdir(v1);
            if (QDir().mkdir(v2) && QFile::exists(v2 + QStringLiteral("/cgroup.procs"))
                && write(v2 + QStringLiteral("/memory.max"), limit)) {
                m_folder = v2;
            } else {
                QDir().rmdir(v2);
                m_whyNot = QStringLiteral("no memory control group can be made here (it takes root and a memory "
                                          "controller); the test needs one to limit the program's memory");
            }
        }
    }
    ~MemoryGroup()
    {
        // The group can go only once empty; the program has ended by now.
        if (!m_folder.isEmpty() && !E2EHarness::waitUntil([this] { return QDir().rmdir(m_folder); }, 30000))
            ADD_FAILURE() << "the memory control group " << m_folder.toStdString() << " stayed behind";
    }
    bool made() const { return !m_folder.isEmpty(); }
    QString whyNot() const { return m_whyNot; }

    // A launcher that joins the group, then becomes the program.
    QString launcher(const QString& folder) const
    {
        const QString path = folder + QStringLiteral("/in-memory-group.sh");
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        script.write(QStringLiteral("#!/bin/sh\necho $$ > '%1/cgroup.procs' || exit 97\nexec '%2' \"$@\"\n")
                         .arg(m_folder, E2EHarness::binaryPath())
                         .toLocal8Bit());
        script.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private:
    static bool write(const QString& path, qint64 value)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(value)) > 0 && file.flush();
    }
    QString m_folder;
    QString m_whyNot;
};
