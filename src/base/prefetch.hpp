#pragma once

// Memory that a long pass is about to read, asked for ahead.

#include <cstddef>

namespace quorvane {

// Asks the processor to start loading the memory at `address`. The paths of
// a long batch lie scattered over the heap; going through them in order,
// waiting for each one in turn takes longer than the work on it.
inline void prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    static_cast<void>(address);
#endif
}

// How many files ahead a pass over a long batch asks for their paths.
inline constexpr std::size_t PREFETCH_AHEAD = 16;

}  // namespace quorvane
