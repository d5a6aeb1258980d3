/*
 * Checks MemoryBudget in two parts. historyBudget is a pure function of Readings, the bytes the
 * history already holds and a reserve. read gathers Readings from a cgroup table and the memory
 * files under a given root directory. Passing a temporary directory as that root lets the tests
 * lay out fake proc and sys trees case by case, while the last test reads the real process.
 */
#include "platform/foundation/MemoryBudget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::MemoryBudget;

namespace {
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;

// Writes text to root/relative, making parent directories first; a failed ASSERT here ends only
// this helper, not the calling test.
void put(const QString& root, const QString& relative, const QByteArray& text)
{
    const QString path = root + QLatin1Char('/') + relative;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

TEST(MemoryBudget, TheHistoryGetsTheLeastOfItsShareAndWhatTheProcessCanStillGet)
{
    // Fields are physical memory, address-space limit, mapped size, group limit and group usage.
    // The expected values are what the history holds plus the headroom under each limit, less the
    // reserve, capped at a quarter of physical memory and floored at zero. So 500 MiB + (4 - 3)
    // GiB - 100 MiB; with mapped over the limit there is no headroom, giving 500 - 100 = 400 MiB;
    // a group at 1.5 of 2 GiB gives 512 - 100 = 412 MiB; 2 GiB physical caps at 512 MiB; and 50
    // MiB held in a full group would go negative, giving 0.
    const struct {
        const char* name;
        MemoryBudget::Readings readings;
        std::uint64_t held;
        std::uint64_t expected;
    } cases[] = {
        {"nothing but the machine", {16 * GiB, {}, {}, {}, {}}, 0, 4 * GiB},
        // 4 GiB of address space, 3 mapped: what the history holds plus 1 GiB, less the reserve.
        {"address-space limit", {16 * GiB, 4 * GiB, 3 * GiB, {}, {}}, 500 * MiB, 500 * MiB + 1 * GiB - 100 * MiB},
        {"more mapped than allowed", {16 * GiB, 4 * GiB, 5 * GiB, {}, {}}, 500 * MiB, 400 * MiB},
        {"control group", {16 * GiB, {}, {}, 2 * GiB, 1536 * MiB}, 0, 512 * MiB - 100 * MiB},
        {"the tighter of both", {16 * GiB, 8 * GiB, 1 * GiB, 2 * GiB, 1536 * MiB}, 0, 412 * MiB},
        {"the machine's share is the tighter", {2 * GiB, 64 * GiB, 1 * GiB, {}, {}}, 0, 512 * MiB},
        {"nothing left, not even for the reserve", {16 * GiB, {}, {}, 1 * GiB, 1 * GiB}, 50 * MiB, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reserve is 100 MiB in every case, and the quarter of physical memory is not reduced
        // by it: 16 GiB alone gives 4 GiB.
        EXPECT_EQ(MemoryBudget::historyBudget(c.readings, c.held, 100 * MiB), c.expected);
    }
}

TEST(MemoryBudget, ReadsTheControlGroupOfEitherHierarchy)
{
    // Each case rebuilds a tree under this directory with proc/self/cgroup and the group's memory
    // files, then reads it back through read(r).
    QTemporaryDir root;
    const QString r = root.path();
    struct Case {
        const char* name;
        QByteArray table;
        std::vector<std::pair<QString, QByteArray>> files;
        std::optional<std::uint64_t> limit;
        std::optional<std::uint64_t> usage;
    };
    // v1 usage is usage_in_bytes less total_inactive_file, 600 - 100 = 500 MiB, and the limit is
    // the group's own or the hierarchical one, whichever is set; the large value in both files
    // reads as no limit, and with no limit the usage is absent too. In the container case the
    // table's path is longer than the tree, and the group is found as memory/box. For v2 each
    // group on the path is read, the tightest limit wins, and usage comes from that group: 700 -
    // 100 = 600 MiB under outer.
    const Case cases[] = {
        {"v1, reclaimable file pages left out",
         "4:memory:/box\n0::/\n",
         {{"sys/fs/cgroup/memory/box/memory.limit_in_bytes", "1073741824\n"},
          {"sys/fs/cgroup/memory/box/memory.usage_in_bytes", "629145600\n"},
          {"sys/fs/cgroup/memory/box/memory.stat", "cache 200\nhierarchical_memory_limit 9223372036854771712\n"
                                                   "total_inactive_file 104857600\n"}},
         1 * GiB, 500 * MiB},
        {"v1, no limit of its own but one above",
         "4:memory:/box\n",
         {{"sys/fs/cgroup/memory/box/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/box/memory.usage_in_bytes", "104857600\n"},
          {"sys/fs/cgroup/memory/box/memory.stat", "hierarchical_memory_limit 536870912\n"}},
         512 * MiB, 100 * MiB},
        {"v1 without any limit", "4:memory:/box\n",
         {{"sys/fs/cgroup/memory/box/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/box/memory.usage_in_bytes", "104857600\n"},
          {"sys/fs/cgroup/memory/box/memory.stat", "hierarchical_memory_limit 9223372036854771712\n"}},
         std::nullopt, std::nullopt},
        // The table names the group from the host; the container sees its own root.
        {"v1 seen from inside a container", "4:memory:/host/side/box\n",
         {{"sys/fs/cgroup/memory/box/memory.limit_in_bytes", "2147483648\n"},
          {"sys/fs/cgroup/memory/box/memory.usage_in_bytes", "1073741824\n"},
          {"sys/fs/cgroup/memory/box/memory.stat", "total_inactive_file 0\n"}},
         2 * GiB, 1 * GiB},
        {"v2, the tightest of the group and those above", "0::/outer/inner\n",
         {{"sys/fs/cgroup/outer/inner/memory.max", "max\n"},
          {"sys/fs/cgroup/outer/inner/memory.current", "104857600\n"},
          {"sys/fs/cgroup/outer/inner/memory.stat", "inactive_file 0\n"},
          {"sys/fs/cgroup/outer/memory.max", "1073741824\n"},
          {"sys/fs/cgroup/outer/memory.current", "734003200\n"},
          {"sys/fs/cgroup/outer/memory.stat", "anon 5\ninactive_file 104857600\n"}},
         1 * GiB, 600 * MiB},
        {"v2 without a limit", "0::/outer\n",
         {{"sys/fs/cgroup/outer/memory.max", "max\n"},
          {"sys/fs/cgroup/outer/memory.current", "104857600\n"},
          {"sys/fs/cgroup/outer/memory.stat", "inactive_file 0\n"}},
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the tree first keeps files from an earlier case out of the next read.
        QDir(r).removeRecursively();
        put(r, QStringLiteral("proc/self/cgroup"), c.table);
        for (const auto& [path, text] : c.files)
            put(r, path, text);
        const MemoryBudget::Readings readings = MemoryBudget::read(r);
        EXPECT_EQ(readings.groupLimit, c.limit);
        EXPECT_EQ(readings.groupUsage, c.usage);
    }
}

TEST(MemoryBudget, ReadsThisProcess)
{
    const MemoryBudget::Readings readings = MemoryBudget::read();
    ASSERT_TRUE(readings.physical.has_value());
    EXPECT_GT(*readings.physical, 0u);
    // With nothing held and no reserve, the budget on the real machine is at most a quarter of
    // physical memory.
    EXPECT_LE(MemoryBudget::historyBudget(readings, 0, 0), *readings.physical / 4);
}
