#pragma once

// Work split between the calling thread and one helper thread, for the parts
// of a scan that run on both cores.

#include <system_error>
#include <thread>

namespace quorvane {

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
