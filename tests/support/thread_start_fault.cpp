#include "thread_start_fault.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<bool> failing{false};
std::atomic<int> refused_starts{0};

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Whether `start` is the routine through which std::thread and std::jthread
// start every thread: it lies in the C++ library. The program starts its own
// threads so; Qt starts its threads (the raster engine's painting helpers,
// among them) through QThread, whose routine lies in Qt's core library, and
// waits for them without a fallback, so refusing those would hang the test
// rather than test the program.
bool started_by_std_thread(void* (*start)(void*))
{
    Dl_info info{};
    return ::dladdr(reinterpret_cast<void*>(start), &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "libstdc++") != nullptr;
}

}  // namespace

// Found before the C library's own, since the executable comes first in the
// dynamic linker's search; the real one is the next definition after it.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument)
{
    if (failing.load() && started_by_std_thread(start)) {
        refused_starts.fetch_add(1);
        return EAGAIN;
    }
    static const auto real = reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attributes, start, argument);
}

namespace quorvane::testing {

FailingThreadStarts::FailingThreadStarts()
{
    refused_starts.store(0);
    failing.store(true);
}

FailingThreadStarts::~FailingThreadStarts() { failing.store(false); }

int FailingThreadStarts::refused() const { return refused_starts.load(); }

}  // namespace quorvane::testing
