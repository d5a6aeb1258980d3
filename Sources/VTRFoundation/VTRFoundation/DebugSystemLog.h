#pragma once

#include <QString>

// The system log as the logging facility's last stop: one datagram per line
// to the log socket, in the form the system's logging daemon reads. Where
// the socket cannot be reached (no logging daemon, as in containers and many
// user sessions) the line goes to standard error instead, as
// "VTRMSG <=> line", so no line is lost without a trace.
class DebugSystemLog {
public:
    DebugSystemLog() = delete;

    // Priorities as syslog(3) numbers them (LOG_DEBUG ... LOG_CRIT).
    static void write(int priority, const QString& text);

    // Where the logging daemon listens: "/dev/log" unless set (for tests).
    static QString socketPath();
    static void setSocketPath(const QString& path);
};
