#pragma once

#include "VNProxy.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// Runs a proxy auto-configuration script for a URL. The script is somebody
// else's code: it runs in a bare engine with only the usual pure helper
// functions (no host look-ups, no files, no network), in a process of its
// own (app/pacscript) whose address space may grow by MaximumScriptMemory
// and no more, killed once the script's time is up. A script that fails,
// throws, runs too long, grows too large or answers nothing usable yields
// no answer. It blocks its caller: the HTTP client runs it on a thread of
// its own.
class VNPACScriptRunner {
public:
    static constexpr qsizetype MaximumScriptLength = 1024 * 1024;
    static constexpr qint64 MaximumScriptMemory = qint64(256) << 20;

    // The clock the script's time limits read: the steady clock, unless a
    // caller (a test) drives one of its own.
    using TimeSource = std::function<std::chrono::steady_clock::time_point()>;

    static std::optional<QList<VNProxy>> proxiesForURL(const QString& script, const QUrl& url,
        std::chrono::milliseconds timeLimit, const TimeSource& now = {});
};
