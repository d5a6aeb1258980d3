#pragma once

#include <QList>

// What the kernel says of this machine's TCP connections to a local port,
// read from /proc/net/tcp and /proc/net/tcp6: an oracle apart from the
// client, for "the server has closed its side" (the client's socket waits
// in CLOSE_WAIT) and "bytes wait unread" (its receive queue).
class ClientSockets {
public:
    struct Socket {
        int state = 0; // the kernel's number: 1 established, 8 close-wait
        qint64 receiveQueue = 0;
    };
    static constexpr int Established = 1;
    static constexpr int CloseWait = 8;

    // The client ends of connections whose remote port is port.
    static QList<Socket> to(int port);
    // Whether one of them is in that state / has bytes waiting.
    static bool anyInState(int port, int state);
    static bool anyWithBytesWaiting(int port);
};
