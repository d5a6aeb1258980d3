#include "ServerWatchdog.h"

#include "ServerWatchdogMessage.h"

#include <cerrno>

#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

extern char** environ;

ServerWatchdog& ServerWatchdog::shared()
{
    static ServerWatchdog watchdog;
    return watchdog;
}

bool ServerWatchdog::start()
{
    if (m_pid > 0)
        return true;
    int ends[2];
    // Neither end may leak into the servers or any other program started
    // from here: one more holder of the test process's end would keep the
    // watchdog waiting after the test process ended. A socket rather than
    // a pipe, so that telling a watchdog that is gone raises no SIGPIPE.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // The watchdog program reads the socket as its standard input and
    // leads a group of its own. Spawned, not forked: the child shares this
    // process's memory only until the program runs.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    pid_t pid = -1;
    bool spawned = false;
    if (posix_spawn_file_actions_init(&actions) == 0) {
        if (posix_spawnattr_init(&attributes) == 0) {
            char* const argv[] = {const_cast<char*>(VELUMO_SERVER_WATCHDOG), nullptr};
            spawned = posix_spawn_file_actions_adddup2(&actions, ends[0], 0) == 0 &&
                      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP) == 0 &&
                      posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
                      posix_spawn(&pid, VELUMO_SERVER_WATCHDOG, &actions, &attributes, argv, environ) == 0;
            posix_spawnattr_destroy(&attributes);
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    if (!spawned) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    close(ends[0]);
    m_end = ends[1];
    m_pid = pid;
    return true;
}

bool ServerWatchdog::tell(int operation, pid_t group)
{
    const ServerWatchdogMessage message{operation, int32_t(group)};
    const char* from = reinterpret_cast<const char*>(&message);
    size_t sent = 0;
    while (sent < sizeof message) {
        const ssize_t n = ::send(m_end, from + sent, sizeof message - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

bool ServerWatchdog::watch(pid_t group)
{
    return group > 0 && start() && tell(ServerWatchdogMessage::kWatch, group);
}

void ServerWatchdog::forget(pid_t group)
{
    if (m_pid > 0 && group > 0)
        tell(ServerWatchdogMessage::kForget, group);
}
