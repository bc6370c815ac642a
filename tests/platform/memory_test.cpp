// Large blocks and buffers that grow into huge pages: whatever the system
// gives, the bytes are the caller's and stay as written.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory.hpp"

namespace quorvane {
namespace {

TEST(LargeBlock, HoldsWhatIsWrittenAndGivesItsMappedBytesBack)
{
    const std::size_t mapped_before = LargeBlock::mapped_bytes();
    const struct {
        std::size_t asked;
        std::size_t size;
    } cases[] = {
        {1, 1},
        {64 * 1024, 64 * 1024},
        {HUGE_PAGE == 0 ? 3u << 20 : HUGE_PAGE, HUGE_PAGE == 0 ? 3u << 20 : HUGE_PAGE},
        // Past a huge page, a block is whole huge pages.
        {(3u << 20) + 1, HUGE_PAGE == 0 ? (3u << 20) + 1 : 2 * HUGE_PAGE},
    };
    std::vector<LargeBlock> blocks;
    std::size_t mapped = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        std::size_t size = c.asked;
        LargeBlock block(size);
        EXPECT_EQ(size, c.size);
        if (HUGE_PAGE != 0 && size >= HUGE_PAGE) {
            // Without huge pages HUGE_PAGE is 0, and this must still compile.
            const std::size_t alignment = HUGE_PAGE == 0 ? 1 : HUGE_PAGE;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % alignment, 0u);
            mapped += size;
        }
        for (std::size_t i = 0; i < size; ++i) {
            block.get()[i] = static_cast<char>(i * 7);
        }
        blocks.push_back(std::move(block));
    }
    EXPECT_EQ(LargeBlock::mapped_bytes() - mapped_before, mapped);
    // Moved blocks keep their bytes; the moved-from ones hold none.
    std::vector<LargeBlock> moved;
    for (LargeBlock& block : blocks) {
        moved.push_back(std::move(block));
        EXPECT_EQ(block.get(), nullptr);
    }
    for (std::size_t k = 0; k < moved.size(); ++k) {
        const std::size_t size = cases[k].size;
        for (std::size_t i = 0; i < size; i += 4093) {
            ASSERT_EQ(moved[k].get()[i], static_cast<char>(i * 7)) << k << " " << i;
        }
    }
    moved.clear();
    blocks.clear();
    EXPECT_EQ(LargeBlock::mapped_bytes(), mapped_before);
}

// Growing element by element past a huge page, and by a large run at once:
// the contents are those pushed, in order.
TEST(HugePages, BuffersGrowWithTheirContentsKept)
{
    std::vector<std::uint64_t> numbers;
    std::string text;
    for (std::uint64_t i = 0; i < 1'000'000; ++i) {
        make_room_in_huge_pages(numbers, 1);
        numbers.push_back(i * 3);
        make_room_in_huge_pages(text, 3);
        text += std::to_string(i % 1000);
    }
    const std::string run(5u << 20, 'r');
    make_room_in_huge_pages(text, run.size());
    const std::size_t before = text.size();
    text += run;
    ASSERT_EQ(numbers.size(), 1'000'000u);
    for (std::uint64_t i = 0; i < numbers.size(); ++i) {
        ASSERT_EQ(numbers[i], i * 3) << i;
    }
    std::string expected;
    for (std::uint64_t i = 0; i < 1'000'000; ++i) {
        expected += std::to_string(i % 1000);
    }
    EXPECT_EQ(text.substr(0, before), expected);
    EXPECT_EQ(text.substr(before), run);

    std::vector<std::uint32_t> reserved;
    reserve_in_huge_pages(reserved, 3'000'000);
    EXPECT_GE(reserved.capacity(), 3'000'000u);
    EXPECT_TRUE(reserved.empty());
}

}  // namespace
}  // namespace quorvane
