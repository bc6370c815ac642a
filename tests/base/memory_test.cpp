// Large blocks and buffers that grow into huge pages: whatever the system
// gives, the bytes are the caller's and stay as written; a block mapped on
// its own goes back to the system when freed; and where Linux gives huge
// pages to memory that asks for them, the buffers lie in huge pages.

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/memory.hpp"

namespace quorvane {
namespace {

#if defined(__linux__)
// Whether every page of [begin, begin + size) is mapped in the process:
// mincore(2) fails with ENOMEM where some page of the range is not.
bool is_mapped(const void* begin, std::size_t size)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    if (::mincore(const_cast<void*>(begin), size, resident.data()) == 0) {
        return true;
    }
    EXPECT_EQ(errno, ENOMEM) << "mincore failed otherwise than for an unmapped page";
    return false;
}
#endif

TEST(LargeBlock, HoldsWhatIsWrittenAndGivesItsMappedBytesBack)
{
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
    // The blocks mapped on their own: where each begins, and its size.
    std::vector<std::pair<const char*, std::size_t>> mapped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        std::size_t size = c.asked;
        LargeBlock block(size);
        EXPECT_EQ(size, c.size);
        if (HUGE_PAGE != 0 && size >= HUGE_PAGE) {
            // Without huge pages HUGE_PAGE is 0, and this must still compile.
            const std::size_t alignment = HUGE_PAGE == 0 ? 1 : HUGE_PAGE;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % alignment, 0u);
            mapped.emplace_back(block.get(), size);
        }
        for (std::size_t i = 0; i < size; ++i) {
            block.get()[i] = static_cast<char>(i * 7);
        }
        blocks.push_back(std::move(block));
    }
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
#if defined(__linux__)
    EXPECT_EQ(mapped.size(), 2u);
    for (const auto& [begin, size] : mapped) {
        EXPECT_TRUE(is_mapped(begin, size)) << size;
    }
#endif
    moved.clear();
    blocks.clear();
#if defined(__linux__)
    // Freed, each is unmapped whole, the huge page mapped beyond it for its
    // alignment included.
    for (const auto& [begin, size] : mapped) {
        EXPECT_FALSE(is_mapped(begin, size)) << size;
    }
#endif
}

#if defined(__linux__)
// Linux's setting for transparent huge pages: "always [madvise] never",
// the one in force in brackets; empty where it has none.
std::string huge_page_setting()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(setting, line);
    return line;
}

// The bytes in huge pages of the mappings that overlap [begin, end), as
// /proc/self/smaps counts them (AnonHugePages).
std::size_t huge_page_bytes(std::uintptr_t begin, std::uintptr_t end)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool overlaps = false;
    std::size_t bytes = 0;
    while (std::getline(smaps, line)) {
        // A mapping's line ("7f5e9c400000-7f5e9d400000 rw-p 00000000 00:00
        // 0") has its first colon after a blank; a field's ("Rss:  8 kB")
        // right after its name.
        if (line.find(':') > line.find(' ')) {
            unsigned long from = 0;
            unsigned long to = 0;
            overlaps =
                std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2 && from < end && begin < to;
            continue;
        }
        std::size_t kilobytes = 0;
        if (overlaps && std::sscanf(line.c_str(), "AnonHugePages: %zu kB", &kilobytes) == 1) {
            bytes += kilobytes * 1024;
        }
    }
    return bytes;
}

// Expects the whole huge pages within the `written` bytes from `begin` to
// be huge pages.
void expect_huge_pages(const void* begin, std::size_t written)
{
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (from + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t end = (from + written) & ~(HUGE_PAGE - 1);
    ASSERT_GT(end, first) << "the buffer spans no whole huge page";
    EXPECT_GE(huge_page_bytes(first, end), end - first)
        << (end - first) / HUGE_PAGE << " whole huge pages written, the setting "
        << huge_page_setting();
}

// Buffers that grow element by element past a huge page, by a large run at
// once, that are reserved, and large blocks: once written, their memory is
// in huge pages. The allocator is set up as the program sets it up, so that
// large buffers come straight from the system.
TEST(HugePages, BuffersLieInHugePagesOnceWritten)
{
    const std::string setting = huge_page_setting();
    if (setting.find("[always]") == std::string::npos &&
        setting.find("[madvise]") == std::string::npos) {
        GTEST_SKIP() << "Skipped: this system gives no transparent huge pages (setting: '"
                     << setting << "')";
    }
    keep_freed_memory_apart();
    {
        SCOPED_TRACE("a vector grown element by element");
        std::vector<std::uint64_t> numbers;
        for (std::uint64_t i = 0; i < 1'000'000; ++i) {
            make_room_in_huge_pages(numbers, 1);
            numbers.push_back(i * 3);
        }
        expect_huge_pages(numbers.data(), numbers.size() * sizeof(numbers[0]));
    }
    {
        SCOPED_TRACE("a text grown by a large run");
        std::string text(1000, 't');
        const std::string run(5u << 20, 'r');
        make_room_in_huge_pages(text, run.size());
        text += run;
        expect_huge_pages(text.data(), text.size());
    }
    {
        SCOPED_TRACE("a vector reserved");
        std::vector<std::uint32_t> reserved;
        reserve_in_huge_pages(reserved, 3'000'000);
        reserved.resize(reserved.capacity(), 7);
        expect_huge_pages(reserved.data(), reserved.size() * sizeof(reserved[0]));
    }
    {
        SCOPED_TRACE("a large block");
        std::size_t size = 3 * HUGE_PAGE;
        const LargeBlock block(size);
        std::fill(block.get(), block.get() + size, 'b');
        expect_huge_pages(block.get(), size);
    }
}
#endif

}  // namespace
}  // namespace quorvane
