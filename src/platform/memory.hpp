#pragma once

// Memory the process has freed, given back to the system.

#include <cstdlib>

#if defined(__linux__)
#include <malloc.h>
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

}  // namespace quorvane
