#include "thread_start_fault.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> failing{false};
std::atomic<int> refused_starts{0};

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

// Found before the C library's own, since the executable comes first in the
// dynamic linker's search; the real one is the next definition after it.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument)
{
    if (failing.load()) {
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
