/*
 * Runs a program in a forked child and follows its end by polling waitpid. start() prepares every
 * argument, environment entry and descriptor before the fork, learns of a failed exec from a
 * close-on-exec pipe, and records the pid. isRunning() and waitForFinished() reap the child and
 * fill in the exit code and crash flag. run() combines start, a bounded wait and reading the
 * output file.
 */
#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

ChildProcess::~ChildProcess()
{
    // Waiting after the SIGKILL reaps the child, retrying when a signal interrupts waitpid, so no
    // zombie is left.
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

QString ChildProcess::start(const QString& program, const QStringList& arguments, const QString& outputFile,
                            bool ownGroup)
{
    // Everything the child needs is made before the fork: a copy of a
    // threaded process may only make calls that are safe after a fork.
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    // The pointers point into words, which must outlive the exec; the list ends with the null that
    // exec requires.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> entries;
    for (const QString& entry : m_environment)
        entries.push_back(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Close-on-exec keeps these descriptors out of other programs; dup2 in the child gives the
    // copies on 0, 1 and 2 no such flag, so only those copies survive the exec.
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = outputFile.isEmpty()
                           ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                           : ::open(QFile::encodeName(outputFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The child reports a failed exec through this pipe; a pipe closed by
    // the exec says the program runs.
    int report[2] = {-1, -1};
    // The reason is read from errno before the closes can change it.
    if (input < 0 || output < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        for (int fd : {input, output, report[0], report[1]})
            if (fd >= 0)
                ::close(fd);
        return QStringLiteral("could not prepare %1: %2").arg(program, why);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ownGroup)
            ::setpgid(0, 0);
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        if (m_ownEnvironment)
            ::execve(argv[0], argv.data(), envp.data());
        else
            ::execv(argv[0], argv.data());
        // The errno goes to the parent through the pipe; _exit keeps this copy of the process from
        // running its exit handlers, and 127 is its exit code.
        const int error = errno;
        [[maybe_unused]] auto n = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(input);
    ::close(output);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return QStringLiteral("could not start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // The state is reset so one object can start a program again.
    m_pid = pid;
    m_ended = false;
    m_exitCode = -1;
    m_crashed = false;
    int error = 0;
    ssize_t n;
    // The parent closed its write end above, so the read ends at end of file once exec closes the
    // child's copy; an interrupted read is retried.
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // Bytes on the pipe are an errno from the child, which exits at once, so the wait reaps it.
    if (n > 0) {
        waitForFinished(10000);
        return QStringLiteral("could not run %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(error)));
    }
    return QString();
}

void ChildProcess::reap(int status)
{
    m_ended = true;
    // For example, exit(3) gives 3 and not crashed, while a kill by SIGKILL gives -1 and crashed.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_crashed = WIFSIGNALED(status);
}

bool ChildProcess::isRunning()
{
    // An ended child has already been reaped, so its pid is not waited for again.
    if (m_pid <= 0 || m_ended)
        return false;
    int status = 0;
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid)
        reap(status);
    return !m_ended;
}

bool ChildProcess::waitForFinished(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (isRunning()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    // This is false when no program was ever started.
    return m_pid > 0;
}

ChildProcess::Result ChildProcess::run(const QString& program, const QStringList& arguments, int timeoutMs,
                                       const QStringList* environment)
{
    Result result;
    QTemporaryFile output;
    if (!output.open())
        return result;
    ChildProcess child;
    if (environment)
        child.setEnvironment(*environment);
    const QString error = child.start(program, arguments, output.fileName());
    if (!error.isEmpty()) {
        result.output = error.toLocal8Bit();
        return result;
    }
    // After a time-out the exit code stays -1 and the child is killed by its destructor at return;
    // whatever it wrote so far is still read.
    if (child.waitForFinished(timeoutMs))
        result.exitCode = child.exitCode();
    QFile written(output.fileName());
    if (written.open(QIODevice::ReadOnly))
        result.output = written.readAll();
    return result;
}
