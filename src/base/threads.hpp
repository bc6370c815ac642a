#pragma once

// Work split between the calling thread and one helper thread, for the parts
// of a scan, a preview and a batch that run on both cores.

#include <cstddef>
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

// Work on `size` items shared between both cores from `two_threads_from`
// items on: `helper` runs beside `main` as run_beside runs them, each given
// the split point, half of `size`; below that size a second thread would
// cost more than it saves, and both run here, `main` first, given `size` as
// the split point (so that work split by position leaves the helper an
// empty part). Gives the split point.
template <class Helper, class Main>
std::size_t run_on_both_cores(std::size_t size, std::size_t two_threads_from, Helper&& helper,
                              Main&& main)
{
    if (size < two_threads_from) {
        main(size);
        helper(size);
        return size;
    }
    const std::size_t half = size / 2;
    run_beside([&helper, half] { helper(half); }, [&main, half] { main(half); });
    return half;
}

}  // namespace quorvane
