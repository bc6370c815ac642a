#include "mapped_blocks.hpp"

#include <sys/mman.h>
#include <sys/types.h>

#include <atomic>

namespace quorvane::bench {
namespace {

std::atomic<std::size_t>& mapped()
{
    static std::atomic<std::size_t> bytes{0};
    return bytes;
}

}  // namespace

std::size_t mapped_block_bytes() { return mapped().load(std::memory_order_relaxed); }

}  // namespace quorvane::bench

// The system's own mmap and munmap, as the linker's --wrap names them, and
// the counting functions that take their place.
extern "C" {

void* __real_mmap(void* address, std::size_t length, int protection, int flags, int fd,
                  off_t offset);
int __real_munmap(void* address, std::size_t length);

void* __wrap_mmap(void* address, std::size_t length, int protection, int flags, int fd,
                  off_t offset)
{
    void* const mapped = __real_mmap(address, length, protection, flags, fd, offset);
    if (mapped != MAP_FAILED) {
        quorvane::bench::mapped().fetch_add(length, std::memory_order_relaxed);
    }
    return mapped;
}

int __wrap_munmap(void* address, std::size_t length)
{
    const int result = __real_munmap(address, length);
    if (result == 0) {
        quorvane::bench::mapped().fetch_sub(length, std::memory_order_relaxed);
    }
    return result;
}

}  // extern "C"
