/*
 * Runs a proxy auto-config script in a separate helper program and returns the proxies it names.
 * proxiesForURL packs the URL, its host and the script into one input and hands it to runHelper.
 * runHelper spawns the helper on one end of a Unix socket pair, writes the input, and waits for a
 * leading 'R' byte before collecting the rest as the answer. reap then collects the child. All
 * deadlines are read from a TimeSource, so a supplied clock can drive them; an empty one means the
 * steady clock.
 */
#include "VNPACScriptRunner.h"

#include "platform/foundation/LoadableModule.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
using TimeSource = VNPACScriptRunner::TimeSource;

// The script's program may take a while to start on a busy machine; the
// script's own time starts once the engine is ready.
constexpr std::chrono::seconds StartUpTime { 30 };
// What may still come after the answer's last byte: the program's exit.
constexpr std::chrono::seconds ExitTime { 5 };
// Bytes after the 'R' may grow past this only once: the read that crosses it fails the run.
constexpr qsizetype MaximumAnswerLength = 64 * 1024;

QString helperPath()
{
    return platform::LoadableModule::helperFolder() + QStringLiteral("/velumo-pacscript");
}

// The result is clamped to at most one second, so poll wakes at least once a second and the loop
// rechecks the deadline; 2500 ms left gives 1000, a passed deadline gives 0.
int millisecondsUntil(Clock::time_point deadline, const TimeSource& now)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now()).count();
    return int(std::clamp<qint64>(left, 0, 1000));
}

// Reaps the child by its deadline, or kills it then; answers whether it
// ended by itself with status 0.
bool reap(pid_t child, Clock::time_point deadline, bool kill, const TimeSource& now)
{
    int status = 0;
    // Without kill, the child is polled every 2 ms until it exits or the deadline passes; it is
    // then killed.
    if (!kill) {
        for (;;) {
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child)
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (done < 0 && errno != EINTR)
                return false;
            if (now() >= deadline)
                break;
            ::usleep(2000);
        }
    }
    ::kill(child, SIGKILL);
    // The blocking wait is retried on EINTR so the killed child is always reaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

// Runs the script's program on the input; its answer, or nothing when it
// fails, does not start, outgrows its memory or outlasts its time.
std::optional<QByteArray> runHelper(const QByteArray& input, std::chrono::milliseconds timeLimit, qint64 memoryLimit,
    const TimeSource& now)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::nullopt;
    const int mine = ends[0];
    const int theirs = ends[1];
    const QByteArray program = QFile::encodeName(helperPath());
    QByteArray limit = QByteArray::number(memoryLimit);
    QByteArray programArgument = program;
    // The helper's argv is its path and the memory limit as decimal text.
    char* arguments[] = { programArgument.data(), limit.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(theirs);
    if (spawned != 0) {
        ::close(mine);
        return std::nullopt;
    }
    ::fcntl(mine, F_SETFL, ::fcntl(mine, F_GETFL) | O_NONBLOCK);

    qsizetype written = 0;
    bool inputClosed = false;
    bool ready = false;
    bool ended = false;
    bool failed = false;
    QByteArray answer;
    // The first deadline covers only start-up; it is reset when the engine reports ready.
    Clock::time_point deadline = now() + StartUpTime;
    while (!ended && !failed) {
        if (now() >= deadline) {
            failed = true;
            break;
        }
        // POLLOUT is watched only while input remains to be sent.
        pollfd watched { mine, short(POLLIN | (inputClosed ? 0 : POLLOUT)), 0 };
        const int polled = ::poll(&watched, 1, millisecondsUntil(deadline, now));
        if (polled < 0 && errno != EINTR) {
            failed = true;
            break;
        }
        if (polled <= 0)
            continue;
        if (!inputClosed && (watched.revents & POLLOUT)) {
            // MSG_NOSIGNAL turns a child that has already closed into an EPIPE error rather than a
            // SIGPIPE.
            const ssize_t sent = ::send(mine, input.constData() + written, std::size_t(input.size() - written), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0)
                written += sent;
            else if (sent < 0 && errno != EAGAIN && errno != EINTR)
                failed = true;
            if (written == input.size()) {
                ::shutdown(mine, SHUT_WR);
                inputClosed = true;
            }
        }
        if (watched.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[16384];
            const ssize_t got = ::recv(mine, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0) {
                ended = true;
            } else if (got > 0) {
                qsizetype at = 0;
                // The first byte of the first chunk must be 'R'. The deadline then restarts at
                // timeLimit: engine ready at 10 s with a 2 s limit means done by 12 s.
                if (!ready) {
                    // The engine is up: from now on the script's time runs.
                    ready = buffer[0] == 'R';
                    failed = !ready;
                    at = 1;
                    deadline = now() + timeLimit;
                }
                answer.append(buffer + at, qsizetype(got) - at);
                if (answer.size() > MaximumAnswerLength)
                    failed = true;
            } else if (errno != EAGAIN && errno != EINTR) {
                failed = true;
            }
        }
    }
    ::close(mine);
    // A failed run kills the child at once. Otherwise it has five seconds to exit and must exit
    // with status 0.
    const bool exitedWell = reap(child, now() + ExitTime, failed, now);
    if (failed || !ready || !exitedWell)
        return std::nullopt;
    return answer;
}
} // namespace

std::optional<QList<VNProxy>> VNPACScriptRunner::proxiesForURL(const QString& script, const QUrl& url,
    std::chrono::milliseconds timeLimit, const TimeSource& now)
{
    // An empty or overlong script, or a non-positive limit, never spawns anything.
    if (script.isEmpty() || script.size() > MaximumScriptLength || timeLimit.count() <= 0)
        return std::nullopt;
    // The helper reads the full URL on the first line, the host on the second, then the script.
    const QByteArray input = url.toString(QUrl::FullyEncoded).toUtf8() + '\n' + url.host().toUtf8() + '\n' + script.toUtf8();
    // Without its program no script can run: the same as a script that fails.
    const TimeSource clock = now ? now : TimeSource(&Clock::now);
    const std::optional<QByteArray> answer = runHelper(input, timeLimit, MaximumScriptMemory, clock);
    if (!answer)
        return std::nullopt;
    const QList<VNProxy> proxies = VNProxy::parsePACResult(QString::fromUtf8(*answer));
    // An answer that names no proxy counts as a failed run.
    if (proxies.isEmpty())
        return std::nullopt;
    return proxies;
}
