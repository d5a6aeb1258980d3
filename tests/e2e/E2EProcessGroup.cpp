/*
 * Runs each harness program as the leader of a new process group and hands that group to the
 * shared watchdog. start kills the group again if the watchdog refuses it. end kills the whole
 * group with a negative pid and removes it from the watchdog. stop asks the leader to quit through
 * QProcess before calling end.
 */
#include "E2EProcessGroup.h"

#include "ServerWatchdog.h"

#include <QProcess>

#include <iostream>

#include <csignal>
#include <unistd.h>

pid_t E2EProcessGroup::start(QProcess& process, const QString& program, const QStringList& arguments, int timeoutMs,
                             const std::function<void()>& alsoInChild)
{
    // setpgid(0, 0) in the child makes its own pid the group id, which lets processId() serve as
    // the group.
    process.setChildProcessModifier([alsoInChild] {
        ::setpgid(0, 0);
        if (alsoInChild)
            alsoInChild();
    });
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return 0;
    const pid_t group = pid_t(process.processId());
    if (!ServerWatchdog::shared().watch(group)) {
        std::cerr << "No watchdog could be started to stop " << program.toStdString()
                  << " should the test process end abruptly; it is not run." << std::endl;
        ::kill(-group, SIGKILL);
        process.waitForFinished(5000);
        return 0;
    }
    return group;
}

void E2EProcessGroup::end(pid_t group)
{
    // A group of 0 stands for "never started or already ended". kill(-0) would signal the test's
    // own group.
    if (group <= 0)
        return;
    ::kill(-group, SIGKILL);
    ServerWatchdog::shared().forget(group);
}

void E2EProcessGroup::stop(QProcess* process, pid_t& group)
{
    if (process && process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished(5000);
    }
    end(group);
    // Resetting the group to 0 makes a second stop do nothing.
    group = 0;
}
