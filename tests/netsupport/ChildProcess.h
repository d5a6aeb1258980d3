#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A program started from a test process by fork and exec. The toolkit's
// process class starts its child with a clone that shares this process's
// memory until the program runs; under the thread sanitizer that child
// runs the sanitizer's own hooks on this process's state and resets its
// record of the locks held at that moment, so that every later use of them
// reads as a data race. A forked copy leaves that record alone.
class ChildProcess {
public:
    ChildProcess() = default;
    // Ends the program (SIGKILL) if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program with its standard output and error in outputFile
    // (where this process's go, when empty) and no input; ownGroup: it
    // leads a process group of its own. Answers an empty string, or why it
    // did not start.
    QString start(const QString& program, const QStringList& arguments, const QString& outputFile,
                  bool ownGroup = false);
    // The environment of the programs start() starts from now on, as
    // NAME=value entries; until it is set they get this process's.
    void setEnvironment(const QStringList& entries) { m_environment = entries; m_ownEnvironment = true; }

    pid_t pid() const { return m_pid; }
    // Whether it still runs (an ended program is reaped here).
    bool isRunning();
    // Waits for the end, up to timeoutMs; whether it ended.
    bool waitForFinished(int timeoutMs);
    // The exit code of a program that ended by exit(), else -1.
    int exitCode() const { return m_exitCode; }
    // Whether it ended by a signal (a crash, an abort, a kill).
    bool crashed() const { return m_crashed; }

    struct Result {
        int exitCode = -1; // -1: it did not start, was killed, or outlived the time-out
        QByteArray output;  // standard output and error together
    };
    // Runs the program to its end, killing it after timeoutMs; with an
    // environment (NAME=value entries) in place of this process's, if given.
    static Result run(const QString& program, const QStringList& arguments, int timeoutMs,
                      const QStringList* environment = nullptr);

private:
    void reap(int status);

    pid_t m_pid = -1;
    bool m_ended = false;
    int m_exitCode = -1;
    bool m_crashed = false;
    QStringList m_environment;
    bool m_ownEnvironment = false;
};
