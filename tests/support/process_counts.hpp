#pragma once

// What a process holds, for tests that check that work left nothing
// behind: its threads, and on Linux its open descriptors. On Linux, Qt's own
// pooled threads are left out with their descriptors: its raster paint
// engine fills and scales large areas on a pool of threads, which it names
// "Thread (pooled)", starts as painting needs them and ends after 30 s
// idle, each with the eventfd of its event dispatcher. Work of the program
// starts none of them and opens no eventfd.

#include <cstddef>
#include <filesystem>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <fstream>
#include <string>
#include <system_error>
#endif

namespace quorvane::testing {

inline std::size_t thread_count()
{
#ifdef _WIN32
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    std::size_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    }
    CloseHandle(snapshot);
    return count;
#else
    std::size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name != "Thread (pooled)";
    }
    return count;
#endif
}

// The open descriptors, where the system lists them (Linux's /proc).
inline std::optional<std::size_t> descriptor_count()
{
#ifdef _WIN32
    return std::nullopt;
#else
    std::size_t count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code unreadable;
        count += std::filesystem::read_symlink(fd.path(), unreadable) != "anon_inode:[eventfd]";
    }
    return count;
#endif
}

}  // namespace quorvane::testing
