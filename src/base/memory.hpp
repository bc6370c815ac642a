#pragma once

// Memory the process has freed, given back to the system, and large blocks
// made quickly.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace quorvane {

// Keeps the memory a list frees from staying resident. Large blocks (a
// list's path buffer, its keys) come straight from the system and go back to
// it as soon as they are freed: glibc would otherwise raise its threshold for
// that to the size of the largest such block freed so far, and carve the next
// list's buffers out of a heap. And every thread allocates from the one main
// heap: a thread's own heap gives back its free top only when a large block
// of it is freed, which malloc_trim does not bring about, so the paths a scan
// lists on a work thread would stay resident after they are freed. The cost
// is one lock for all: a preview's two threads take it for each new name.
inline void keep_freed_memory_apart()
{
#if defined(__GLIBC__)
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

// Returns the free pages inside the heap to the system, such as those a
// list of a million paths leaves when it is replaced: glibc gives back only
// the top of its heap by itself, and the small blocks of the new list keep
// the pages of the old one from ever reaching the top.
inline void give_back_free_pages()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// Merges the small blocks the calling thread's heap holds freed. glibc keeps
// freed blocks of up to 128 bytes apart ("fast bins") and merges them all at
// once only when a large block is next asked for, or when a thread ends: after
// a million paths were freed, that takes a hundred milliseconds or more. A
// thread that has freed many calls this before it says it is done, so the
// merging is part of its work rather than of its end, which the GUI thread
// waits for.
inline void merge_freed_blocks()
{
#if defined(__GLIBC__)
    // A request too large for the thread's cache and for the small bins makes
    // glibc merge its fast bins first. The volatile keeps the pair from being
    // optimised away.
    void* volatile block = std::malloc(4096);
    std::free(block);
#endif
}

// The size of a huge page of the system's (Linux's transparent huge pages
// on x86-64), 0 where none are used.
#if defined(__linux__)
inline constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
#else
inline constexpr std::size_t HUGE_PAGE = 0;
#endif

// Asks the system to back the whole huge pages within [begin, begin + size)
// with huge pages as they are first written. Each first write to a page of
// new memory costs a fault; a list of a million entries writes tens of
// megabytes, and in a virtual machine each fault of a 4 KiB page costs
// several microseconds, so that the faults can outweigh the work itself
// (64 MB: 200 ms in 4 KiB pages, 10 ms in huge pages). For blocks that are
// written through soon after they are made; where Linux is set to use huge
// pages only when asked (its default), nothing else asks.
inline void prefer_huge_pages([[maybe_unused]] const void* begin, [[maybe_unused]] std::size_t size)
{
#if defined(__linux__)
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (from + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t end = (from + size) & ~(HUGE_PAGE - 1);
    if (end > first) {
        // Advice only: where it is refused, the pages are small.
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#endif
}

// Makes room for at least `count` elements in `vector`, in huge pages where
// the room spans some.
template <class Vector>
void reserve_in_huge_pages(Vector& vector, std::size_t count)
{
    vector.reserve(count);
    prefer_huge_pages(vector.data(), vector.capacity() * sizeof(*vector.data()));
}

// For make_room_in_huge_pages, where `buffer` lacks room for `needed`
// elements: moves it to room in huge pages if the room it grows to spans a
// huge page, else leaves it to grow as it does by itself.
template <class Buffer>
void grow_in_huge_pages(Buffer& buffer, std::size_t needed)
{
    const std::size_t capacity = std::max(needed, buffer.capacity() * 2);
    if (HUGE_PAGE == 0 || capacity * sizeof(*buffer.data()) < HUGE_PAGE) {
        return;
    }
    Buffer bigger;
    reserve_in_huge_pages(bigger, capacity);
    bigger.insert(bigger.end(), buffer.begin(), buffer.end());
    buffer.swap(bigger);
}

// Makes room for `more` elements at the end of `buffer` (a vector or a
// string), as push_back would, except that a buffer that grows past a huge
// page moves to room in huge pages before its elements are copied there.
// The test is small enough to be inlined into a loop that adds a million
// elements; the growth is not.
template <class Buffer>
void make_room_in_huge_pages(Buffer& buffer, std::size_t more)
{
    const std::size_t needed = buffer.size() + more;
    if (needed > buffer.capacity()) {
        grow_in_huge_pages(buffer, needed);
    }
}

// A block of memory for text written through soon after it is made,
// uninitialised. A block of a huge page or more is mapped from the system
// on its own, in whole huge pages where the system gives them (and unmapped
// as a whole when freed); a smaller one comes from the heap.
class LargeBlock {
public:
    LargeBlock() = default;
    // A block of at least `size` bytes; `size` becomes its size.
    explicit LargeBlock(std::size_t& size)
    {
#if defined(__linux__)
        if (size >= HUGE_PAGE) {
            size = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
            map(size);
            return;
        }
#endif
        data_ = static_cast<char*>(std::malloc(size));
        if (data_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    LargeBlock(LargeBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), mapped_(std::exchange(other.mapped_, 0))
    {
    }
    LargeBlock& operator=(LargeBlock&& other) noexcept
    {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            mapped_ = std::exchange(other.mapped_, 0);
        }
        return *this;
    }
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;
    ~LargeBlock() { release(); }

    char* get() const { return data_; }

private:
#if defined(__linux__)
    // Maps `size` bytes (whole huge pages) at an address that a huge page
    // may begin at: a huge page more is mapped, and what lies before and
    // after the aligned part is unmapped again.
    void map(std::size_t size)
    {
        void* const mapped = ::mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
        const auto from = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (from + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        if (aligned > from) {
            ::munmap(mapped, aligned - from);
        }
        if (from + HUGE_PAGE > aligned) {
            ::munmap(reinterpret_cast<void*>(aligned + size), from + HUGE_PAGE - aligned);
        }
        data_ = reinterpret_cast<char*>(aligned);
        mapped_ = size;
        prefer_huge_pages(data_, size);
    }
#endif

    void release()
    {
#if defined(__linux__)
        if (mapped_ != 0) {
            ::munmap(data_, mapped_);
            data_ = nullptr;
            mapped_ = 0;
            return;
        }
#endif
        std::free(data_);
        data_ = nullptr;
    }

    char* data_ = nullptr;
    // The bytes mapped on their own, 0 for a block from the heap.
    std::size_t mapped_ = 0;
};

}  // namespace quorvane
