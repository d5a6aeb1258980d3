// The script engine behind VNPACScriptRunner, in a program of its own
// (velumo-pacscript, among the program's helpers in libexec/velumo). A
// proxy auto-configuration script is somebody else's code, and a single
// allocation it asks for cannot be stopped from inside the process that
// makes it: here the system bounds how far the address space may grow,
// and the caller kills the whole process once its time is up. The
// caller's own process never loads the script engine or its libraries.
//
// Usage: velumo-pacscript MEMORY-LIMIT-BYTES
// Standard input: the URL, a newline, the host, a newline, then the
// script, all UTF-8, up to the end of input. Standard output: one byte
// ("R") once the engine is ready to run the script, then the script's
// answer as UTF-8. Ends with 0 after an answer, 1 when the script fails,
// throws, runs out of memory or answers no string, 2 when used wrongly.
#include <QByteArray>
#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QString>

#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// The helper functions scripts expect. Those that would look a name up
// answer only for address literals, so a script cannot reach a resolver.
const char* const Helpers = R"JS(
function isPlainHostName(host) { return String(host).indexOf('.') < 0; }
function dnsDomainIs(host, domain) {
    host = String(host).toLowerCase(); domain = String(domain).toLowerCase();
    return host.length >= domain.length && host.substring(host.length - domain.length) == domain;
}
function localHostOrDomainIs(host, hostdom) {
    host = String(host).toLowerCase(); hostdom = String(hostdom).toLowerCase();
    return host == hostdom || hostdom.lastIndexOf(host + '.', 0) == 0;
}
function __isIPv4(s) { return /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.test(String(s)); }
function dnsResolve(host) { return __isIPv4(host) ? String(host) : null; }
function isResolvable(host) { return __isIPv4(host); }
function myIpAddress() { return '127.0.0.1'; }
function dnsDomainLevels(host) { return String(host).split('.').length - 1; }
function __ipNumber(s) {
    var p = String(s).split('.'); if (p.length != 4) return null;
    var n = 0; for (var i = 0; i < 4; ++i) { var v = parseInt(p[i], 10); if (isNaN(v) || v < 0 || v > 255) return null; n = n * 256 + v; }
    return n;
}
function isInNet(host, pattern, mask) {
    var h = __ipNumber(dnsResolve(host)), p = __ipNumber(pattern), m = __ipNumber(mask);
    if (h === null || p === null || m === null) return false;
    for (var bit = 0x80000000, i = 0; i < 32; ++i, bit /= 2) {
        if (Math.floor(m / bit) % 2 == 1 && Math.floor(h / bit) % 2 != Math.floor(p / bit) % 2) return false;
    }
    return true;
}
function shExpMatch(str, shexp) {
    var re = '^' + String(shexp).replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.') + '$';
    return new RegExp(re).test(String(str));
}
function weekdayRange() { return true; }
function dateRange() { return true; }
function timeRange() { return true; }
)JS";

// The caller sends at most a megabyte of script (in UTF-16 units, so at
// most three in UTF-8) and two short lines.
constexpr qint64 MaximumInput = qint64(4) << 20;

bool readInput(QByteArray& input)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (input.size() + got > MaximumInput)
            return false;
        input.append(buffer, qsizetype(got));
    }
}

bool writeAll(const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t sent = ::write(STDOUT_FILENO, bytes.constData() + at, std::size_t(bytes.size() - at));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += sent;
    }
    return true;
}

// The bytes of address space the process has mapped now (0 when unknown).
// Read without allocating: the watch thread must not make a heap arena of
// its own, which would take a share of the bound.
qint64 mappedBytes()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    qint64 pages = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + (text[i] - '0');
    return pages * ::sysconf(_SC_PAGESIZE);
}

// A script that grows step by step would spend its last megabytes
// collecting garbage for a long while before the bound stops it: the
// engine is interrupted once the process has grown by half the limit.
class GrowthWatch {
public:
    GrowthWatch(QJSEngine& engine, qint64 allowance)
        : m_engine(engine)
        , m_allowance(allowance)
    {
    }
    ~GrowthWatch()
    {
        {
            std::lock_guard lock(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    void start(qint64 baseline)
    {
        m_thread = std::thread([this, baseline] {
            std::unique_lock lock(m_lock);
            while (!m_finished) {
                if (mappedBytes() - baseline > m_allowance) {
                    m_engine.setInterrupted(true);
                    return;
                }
                m_done.wait_for(lock, std::chrono::milliseconds(5));
            }
        });
    }

private:
    QJSEngine& m_engine;
    const qint64 m_allowance;
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};
} // namespace

int main(int argc, char** argv)
{
    // Never outlive the caller, and never leave a core file behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit noCore { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (argc != 2)
        return 2;
    bool numeric = false;
    const qint64 memoryLimit = QByteArray(argv[1]).toLongLong(&numeric);
    if (!numeric || memoryLimit <= 0)
        return 2;
    QByteArray input;
    if (!readInput(input))
        return 1;
    const qsizetype urlEnd = input.indexOf('\n');
    const qsizetype hostEnd = urlEnd < 0 ? -1 : input.indexOf('\n', urlEnd + 1);
    if (hostEnd < 0)
        return 1;
    const QString url = QString::fromUtf8(input.left(urlEnd));
    const QString host = QString::fromUtf8(input.mid(urlEnd + 1, hostEnd - urlEnd - 1));
    const QString script = QString::fromUtf8(input.mid(hostEnd + 1));
    input = QByteArray();

    // The engine needs an application object; both are made before the
    // bound, which counts only what the script makes.
    QCoreApplication application(argc, argv);
    QJSEngine engine;
    GrowthWatch watch(engine, memoryLimit / 2);
    // From here the address space may grow by the limit and no more: an
    // allocation past it fails at once, whatever its size.
    const qint64 mapped = mappedBytes();
    if (mapped <= 0)
        return 1;
    const rlimit space { rlim_t(mapped + memoryLimit), rlim_t(mapped + memoryLimit) };
    if (::setrlimit(RLIMIT_AS, &space) != 0)
        return 1;
    watch.start(mapped);

    engine.evaluate(QString::fromLatin1(Helpers));
    if (!writeAll("R"))
        return 1;
    const QJSValue loaded = engine.evaluate(script);
    if (loaded.isError() || engine.isInterrupted())
        return 1;
    QJSValue find = engine.globalObject().property(QStringLiteral("FindProxyForURL"));
    if (!find.isCallable())
        return 1;
    const QJSValue result = find.call({ QJSValue(url), QJSValue(host) });
    if (result.isError() || !result.isString() || engine.isInterrupted())
        return 1;
    return writeAll(result.toString().toUtf8()) ? 0 : 1;
}
