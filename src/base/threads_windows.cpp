/*
 * Wraps the fiber-local slots in which per_thread keeps one object per thread, turning failures
 * into std::bad_alloc.
 */
#include "base/threads.hpp"

#include <windows.h>

#include <new>

namespace quorvane::detail {

unsigned long scratch_slot(DestroyScratch destroy)
{
    const DWORD slot = FlsAlloc(destroy);
    if (slot == FLS_OUT_OF_INDEXES) {
        throw std::bad_alloc();
    }
    return slot;
}

// Null until the thread stores something, which tells per_thread to make the object.
void* scratch_of(unsigned long slot) { return FlsGetValue(slot); }

void keep_scratch(unsigned long slot, void* scratch)
{
    if (!FlsSetValue(slot, scratch)) {
        throw std::bad_alloc();
    }
}

}  // namespace quorvane::detail
