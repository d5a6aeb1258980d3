#pragma once

#include <QByteArray>
#include <QFile>

#include <sys/resource.h>

// What a stretch of work costs the process beside its time: the page faults
// it took (from getrusage: minor ones are pages first touched or copied,
// which cost several times more on virtual machines) and how far its
// resident memory rose above where it stood at the start (the peak is reset
// through /proc/self/clear_refs, which needs to be allowed; -1 otherwise).
class SaveCost {
public:
    SaveCost()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_peakResets = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        m_residentBefore = status("VmRSS:");
        m_faultsBefore = faults();
    }
    long minorFaults() const { return faults() - m_faultsBefore; }
    double peakRiseMiB() const
    {
        return m_peakResets ? (status("VmHWM:") - m_residentBefore) / 1024.0 : -1;
    }

private:
    static long faults()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }
    // A figure of /proc/self/status in KiB.
    static double status(const QByteArray& name)
    {
        QFile file(QStringLiteral("/proc/self/status"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith(name))
                return line.mid(name.size()).trimmed().split(' ').value(0).toDouble();
        }
        return 0;
    }

    bool m_peakResets = false;
    double m_residentBefore = 0;
    long m_faultsBefore = 0;
};
