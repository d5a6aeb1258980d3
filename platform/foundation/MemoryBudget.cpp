#include "MemoryBudget.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <string_view>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
// cgroup v1 writes "no limit" as the largest page-aligned 63-bit number.
constexpr std::uint64_t kNoGroupLimit = std::uint64_t(1) << 62;

// The files are read at every undo step, and they hold a few lines: they are
// read a piece at a time into what they fill, not into a buffer of the
// largest size allowed, and looked through in place (a sanitizer build,
// which fills and quarantines every allocation, pays for each one).
QByteArray readSmallFile(const QString& path)
{
    constexpr qsizetype kLargest = 64 * 1024;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    char piece[4096];
    while (text.size() < kLargest) {
        const ssize_t got = ::read(fd, piece, std::min<std::size_t>(sizeof piece, std::size_t(kLargest - text.size())));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(piece, qsizetype(got));
    }
    ::close(fd);
    return text;
}

std::optional<std::uint64_t> parseNumber(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? std::optional<std::uint64_t>(value)
                                                                     : std::nullopt;
}

// Calls f with each line of text (without its line feed) until f says stop.
template <typename F>
void forEachLine(const QByteArray& text, F f)
{
    std::string_view rest(text.constData(), std::size_t(text.size()));
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (!f(rest.substr(0, end)) || end == std::string_view::npos)
            return;
        rest.remove_prefix(end + 1);
    }
}

std::optional<std::uint64_t> readNumber(const QString& path)
{
    const QByteArray text = readSmallFile(path).trimmed();
    bool ok = false;
    const std::uint64_t value = text.toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(value) : std::nullopt;
}

// A "key value" line of a memory.stat file.
std::optional<std::uint64_t> statValue(const QByteArray& stat, const QByteArray& key)
{
    const std::string_view wanted(key.constData(), std::size_t(key.size()));
    std::optional<std::uint64_t> found;
    forEachLine(stat, [&](std::string_view line) {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos || line.substr(0, space) != wanted)
            return true;
        found = parseNumber(line.substr(space + 1));
        return !found;
    });
    return found;
}

std::uint64_t minus(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : 0;
}

// The process's group in a hierarchy: "0::/path" (v2) or "N:memory:/path"
// (v1) in /proc/self/cgroup.
std::optional<QByteArray> groupPath(const QByteArray& table, bool unified)
{
    std::optional<QByteArray> path;
    forEachLine(table, [&](std::string_view line) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            return true;
        const std::string_view hierarchy = line.substr(0, first);
        std::string_view controllers = line.substr(first + 1, second - first - 1);
        bool match = unified && hierarchy == "0" && controllers.empty();
        while (!unified && !match && !controllers.empty()) {
            const std::size_t comma = controllers.find(',');
            match = controllers.substr(0, comma) == "memory";
            controllers.remove_prefix(comma == std::string_view::npos ? controllers.size() : comma + 1);
        }
        if (match)
            path = QByteArray(line.data() + second + 1, qsizetype(line.size() - second - 1));
        return !match;
    });
    return path;
}

// The group's folder under a hierarchy's mount. Inside a container the
// table may name the group from the host's root while the mount shows the
// container's own: the path is then shortened from the front until it
// exists.
QString groupFolder(const QString& mount, QByteArray path)
{
    while (true) {
        const QString folder = mount + QString::fromUtf8(path);
        if (QFile::exists(folder + QStringLiteral("/memory.stat")))
            return folder;
        const qsizetype slash = path.indexOf('/', 1);
        if (path.isEmpty() || path == "/" || slash < 0)
            return QFile::exists(mount + QStringLiteral("/memory.stat")) ? mount : QString();
        path = path.mid(slash);
    }
}

void readGroupV2(const QString& root, const QByteArray& path, MemoryBudget::Readings& readings)
{
    const QString mount = root + QStringLiteral("sys/fs/cgroup");
    QString folder = groupFolder(mount, path);
    // The tightest room of the group and of every group above it.
    std::optional<std::uint64_t> room;
    std::optional<std::uint64_t> tightestLimit;
    std::uint64_t usageThere = 0;
    for (; !folder.isEmpty() && folder.startsWith(mount); folder = folder.section(QLatin1Char('/'), 0, -2)) {
        const QByteArray max = readSmallFile(folder + QStringLiteral("/memory.max")).trimmed();
        const std::optional<std::uint64_t> current = readNumber(folder + QStringLiteral("/memory.current"));
        bool limited = false;
        const std::uint64_t limit = max.toULongLong(&limited);
        if (limited && current) {
            const std::uint64_t reclaimable =
                statValue(readSmallFile(folder + QStringLiteral("/memory.stat")), "inactive_file").value_or(0);
            const std::uint64_t usage = minus(*current, reclaimable);
            if (!room || minus(limit, usage) < *room) {
                room = minus(limit, usage);
                tightestLimit = limit;
                usageThere = usage;
            }
        }
        if (folder == mount)
            break;
    }
    if (room) {
        readings.groupLimit = tightestLimit;
        readings.groupUsage = usageThere;
    }
}

void readGroupV1(const QString& root, const QByteArray& path, MemoryBudget::Readings& readings)
{
    const QString folder = groupFolder(root + QStringLiteral("sys/fs/cgroup/memory"), path);
    if (folder.isEmpty())
        return;
    const QByteArray stat = readSmallFile(folder + QStringLiteral("/memory.stat"));
    std::optional<std::uint64_t> limit = readNumber(folder + QStringLiteral("/memory.limit_in_bytes"));
    // A limit set on a group above counts too.
    if (const auto above = statValue(stat, "hierarchical_memory_limit"))
        limit = limit ? std::min(*limit, *above) : *above;
    const std::optional<std::uint64_t> usage = readNumber(folder + QStringLiteral("/memory.usage_in_bytes"));
    if (!limit || *limit >= kNoGroupLimit || !usage)
        return;
    readings.groupLimit = limit;
    readings.groupUsage = minus(*usage, statValue(stat, "total_inactive_file").value_or(0));
}
} // namespace

MemoryBudget::Readings MemoryBudget::read(const QString& rootPath)
{
    const QString root = rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/');
    Readings readings;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        readings.physical = std::uint64_t(pages) * std::uint64_t(pageSize);

    rlimit limit = {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        readings.addressLimit = std::uint64_t(limit.rlim_cur);
    // The first field of statm: the whole address space, in pages.
    if (readings.addressLimit && pageSize > 0) {
        bool ok = false;
        const std::uint64_t size = readSmallFile(root + QStringLiteral("proc/self/statm")).split(' ').value(0).toULongLong(&ok);
        if (ok)
            readings.mapped = size * std::uint64_t(pageSize);
    }

    const QByteArray table = readSmallFile(root + QStringLiteral("proc/self/cgroup"));
    if (const auto v1 = groupPath(table, false))
        readGroupV1(root, *v1, readings);
    if (!readings.groupLimit) {
        if (const auto v2 = groupPath(table, true))
            readGroupV2(root, *v2, readings);
    }
    return readings;
}

std::uint64_t MemoryBudget::headroom(const Readings& readings)
{
    std::uint64_t room = kUnlimited;
    if (readings.addressLimit)
        room = std::min(room, minus(*readings.addressLimit, readings.mapped.value_or(0)));
    if (readings.groupLimit)
        room = std::min(room, minus(*readings.groupLimit, readings.groupUsage.value_or(0)));
    return room;
}

std::uint64_t MemoryBudget::historyBudget(const Readings& readings, std::uint64_t held, std::uint64_t reserve)
{
    std::uint64_t budget = readings.physical ? *readings.physical / 4 : std::uint64_t(1) << 30;
    const std::uint64_t room = headroom(readings);
    if (room != kUnlimited)
        budget = std::min(budget, minus(held + room, reserve));
    return budget;
}

} // namespace platform
