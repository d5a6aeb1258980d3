// Memory filled as it is read: the bytes read are the source's wherever
// and however often they are read, the pages behind a front-to-back read
// go back, and a source that fails gives zeros and says so, never a read
// that waits for ever.
#include "platform/graphics/DemandFilledPages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>

using platform::DemandFilledPages;

namespace {

// The source's byte at an offset: no two neighbouring pages alike.
std::uint8_t sourceByte(std::uint64_t at)
{
    return std::uint8_t((at * 2654435761u) >> 13);
}

bool fillFromSource(std::uint64_t at, std::uint8_t* into, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        into[i] = sourceByte(at + i);
    return true;
}

// The sum of the bytes read against the source's, so that a wrong byte is
// found without a branch in the reading loop.
std::uint64_t mismatches(const DemandFilledPages& pages, std::uint64_t from, std::uint64_t to)
{
    std::uint64_t wrong = 0;
    for (std::uint64_t i = from; i < to; ++i)
        wrong += pages.data()[i] != sourceByte(i);
    return wrong;
}

} // namespace

TEST(DemandFilledPages, ReadsTheSourceInAnyOrderHoldingLittleOfItFrontToBack)
{
    // Not a page multiple: the last page is filled only in part.
    constexpr std::uint64_t kSize = (std::uint64_t(16) << 20) + 1234;
    std::atomic<int> fills{0};
    auto pages = DemandFilledPages::make(kSize, [&fills](std::uint64_t at, std::uint8_t* into, std::size_t bytes) {
        ++fills;
        return fillFromSource(at, into, bytes);
    });
    if (!pages)
        GTEST_SKIP() << "the system fills no pages on demand here";
    EXPECT_EQ(mismatches(*pages, 0, kSize), 0u);
    EXPECT_LE(pages->mostHeld(), std::uint64_t(1) << 20) << "the data was held whole";
    // The start went long ago: read again, it is filled again, the same.
    EXPECT_EQ(mismatches(*pages, 0, 300000), 0u);
    EXPECT_EQ(mismatches(*pages, kSize - 5000, kSize), 0u);
    EXPECT_FALSE(pages->failed());
    EXPECT_GT(fills.load(), 1);
}

TEST(DemandFilledPages, AFailingSourceReadsAsZerosAndSaysSo)
{
    constexpr std::uint64_t kSize = std::uint64_t(4) << 20;
    constexpr std::uint64_t kGoodBelow = std::uint64_t(1) << 20;
    auto pages = DemandFilledPages::make(kSize, [](std::uint64_t at, std::uint8_t* into, std::size_t bytes) {
        if (at + bytes > kGoodBelow) {
            std::memset(into, 0xee, bytes); // what a failed fill leaves must not show
            return false;
        }
        return fillFromSource(at, into, bytes);
    });
    if (!pages)
        GTEST_SKIP() << "the system fills no pages on demand here";
    EXPECT_EQ(mismatches(*pages, 0, kGoodBelow / 2), 0u);
    EXPECT_FALSE(pages->failed());
    std::uint64_t nonZero = 0;
    for (std::uint64_t i = kGoodBelow + 4096; i < kSize; ++i)
        nonZero += pages->data()[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    EXPECT_TRUE(pages->failed());
}
