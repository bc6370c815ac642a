#pragma once

// Memory the process has freed, given back to the system.

#if defined(__linux__)
#include <malloc.h>
#endif

namespace quorvane {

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

}  // namespace quorvane
