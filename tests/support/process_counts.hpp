#pragma once

// What a process holds, for tests that check that work left nothing
// behind: its threads, and on Linux its open descriptors.

#include <cstddef>
#include <filesystem>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#endif

namespace quorvane::testing {

inline std::size_t entries_of(const std::filesystem::path& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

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
    return entries_of("/proc/self/task");
#endif
}

// The open descriptors, where the system lists them (Linux's /proc).
inline std::optional<std::size_t> descriptor_count()
{
#ifdef _WIN32
    return std::nullopt;
#else
    return entries_of("/proc/self/fd");
#endif
}

}  // namespace quorvane::testing
