// The watchdog program of ServerWatchdog: reads "watch" and "forget"
// messages from its standard input, a socket whose other end only the test
// process holds, and kills every process group still in its care once that
// end closes (the test process has ended, in whatever way).
//
// A program of its own rather than a fork of the test process: a copy of a
// test process that stays alive shares every page of that process, and
// each page the test then writes is copied first. A test process built with
// the address sanitizer writes a great many (its heap never reuses memory
// soon, and its shadow of the heap grows with it), and those copies cost a
// good share of a short end-to-end test's processor time.
#include "ServerWatchdogMessage.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <initializer_list>

#include <sys/syscall.h>
#include <unistd.h>

int main()
{
    // A signal to the test process's group (a terminal's Ctrl+C, a test
    // runner stopping the test) does not end it before it has done its work;
    // its own process group is set by whoever starts it.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        sigaction(signal, &ignore, nullptr);
    // Keep nothing of the test process open but the socket: inherited
    // sockets and pipes would otherwise outlive it here.
    if (syscall(SYS_close_range, 1u, UINT_MAX, 0u) != 0) {
        for (int fd = 1; fd < 4096; ++fd)
            close(fd);
    }

    pid_t groups[ServerWatchdogMessage::kMaximumGroups] = {};
    for (;;) {
        ServerWatchdogMessage message;
        char* into = reinterpret_cast<char*>(&message);
        size_t got = 0;
        while (got < sizeof message) {
            const ssize_t n = read(0, into + got, sizeof message - got);
            if (n > 0) {
                got += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // The test process has ended: its servers go with it.
            for (pid_t group : groups) {
                if (group > 0)
                    kill(-group, SIGKILL);
            }
            return 0;
        }
        if (message.group <= 0)
            continue;
        for (pid_t& group : groups) {
            if (message.operation == ServerWatchdogMessage::kWatch && group == 0) {
                group = message.group;
                break;
            }
            if (message.operation == ServerWatchdogMessage::kForget && group == message.group) {
                group = 0;
                break;
            }
        }
    }
}
