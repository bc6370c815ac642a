#pragma once

// How the process gets its memory from the system.

#if defined(__linux__)
#include <malloc.h>
#endif

namespace quorvane {

// Has every large block (a scan's sort keys, the lists of a million files)
// mapped from the system on its own and returned when it is freed, so what
// a scan needs only while it runs does not stay with the process. By
// default glibc raises the size from which it maps blocks after the first
// large one is freed; later large blocks then come from the heap, where the
// small blocks placed around them keep their pages from going back.
inline void return_large_blocks_to_system()
{
#if defined(M_MMAP_THRESHOLD)
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

// Returns the free pages inside the heap to the system, such as those a
// list of a million paths leaves when it is replaced.
inline void give_back_free_pages()
{
#if defined(M_MMAP_THRESHOLD)
    ::malloc_trim(0);
#endif
}

}  // namespace quorvane
