#pragma once

// Work split between the calling thread and one helper thread, for the parts
// of a scan that run on both cores.

#include <system_error>
#include <thread>

namespace quorvane {

#ifdef _WIN32
namespace detail {
using DestroyScratch = void (*)(void*);
unsigned long scratch_slot(DestroyScratch destroy);
void* scratch_of(unsigned long slot);
void keep_scratch(unsigned long slot, void* scratch);
}  // namespace detail
#endif

// An object of type T that each thread keeps for itself, made on the
// thread's first call and destroyed when the thread ends; `Tag` tells the
// uses of one type apart. On Windows MinGW's thread_local objects are
// destroyed after the thread's storage for them is freed, so there the
// object is owned through a fiber-local slot, whose callback destroys it as
// the thread ends.
template <class Tag, class T>
T& per_thread()
{
#ifdef _WIN32
    thread_local T* cached = nullptr;
    if (cached == nullptr) {
        static const unsigned long slot =
            detail::scratch_slot([](void* scratch) { delete static_cast<T*>(scratch); });
        auto* made = static_cast<T*>(detail::scratch_of(slot));
        if (made == nullptr) {
            made = new T();
            detail::keep_scratch(slot, made);
        }
        cached = made;
    }
    return *cached;
#else
    thread_local T value;
    return value;
#endif
}

// Runs `helper` on a thread of its own while `main` runs on the calling
// thread, and returns when both are done. When the system cannot start a
// thread (too many threads, no memory for a stack), both run here, `main`
// first: the work is the same, only slower.
template <class Helper, class Main>
void run_beside(Helper&& helper, Main&& main)
{
    std::jthread thread;
    try {
        // The thread gets a reference, so `helper` is still whole when the
        // thread cannot start.
        thread = std::jthread([&helper] { helper(); });
    } catch (const std::system_error&) {
        main();
        helper();
        return;
    }
    main();
}

}  // namespace quorvane
