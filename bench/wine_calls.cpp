// Whether the system serves the calls of a walk and of a check side by side
// when several threads make them at once: a plain Windows program, nothing
// of Quorvane's, run under Wine by bench/wine_latency.sh on a volume that
// waits. Each call is made COUNT times, on 1 thread and then on THREADS
// threads taking the next from one counter, and the wall time is printed:
//
//   wine_calls list FOLDER COUNT THREADS   FindFirstFileExW/FindNextFileW of
//                                          FOLDER\<subfolder i> (the walk)
//   wine_calls open FOLDER COUNT THREADS   CreateFileW of FOLDER\<subfolder
//                                          i> (what the walk's identity
//                                          read and the check's folder do)
//   wine_calls look FOLDER COUNT THREADS   GetFileAttributesW of an absent
//                                          name in FOLDER (the check)
//   wine_calls entries FOLDER COUNT THREADS
//                                          FindFirstFileExW/FindNextFileW of
//                                          FOLDER itself (the check's
//                                          listing of a folder)
//
// The subfolders are FOLDER's own, in the order the system lists them.
// Prints "MODE THREADS threads: T ms, U ms a call".

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring widened(const char* text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    wide.resize(static_cast<std::size_t>(size - 1));
    return wide;
}

std::vector<std::wstring> subfolders(const std::wstring& folder)
{
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return found;
    }
    do {
        const std::wstring name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") {
            found.push_back(folder + L"\\" + name);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

// One call of `mode` on item `i`; false when it failed.
bool call(const std::string& mode, const std::vector<std::wstring>& folders, int i)
{
    const std::wstring& folder = folders[static_cast<std::size_t>(i) % folders.size()];
    if (mode == "list" || mode == "entries") {
        WIN32_FIND_DATAW entry;
        const HANDLE search =
            FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry,
                             FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (search == INVALID_HANDLE_VALUE) {
            return false;
        }
        while (FindNextFileW(search, &entry)) {
        }
        FindClose(search);
        return true;
    }
    if (mode == "open") {
        const HANDLE handle =
            CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(handle);
        return true;
    }
    const std::wstring absent = folders.front() + L"\\absent " + std::to_wstring(i);
    return GetFileAttributesW(absent.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s list|open|look|entries FOLDER COUNT THREADS\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::wstring top = widened(argv[2]);
    const std::vector<std::wstring> folders =
        mode == "look" || mode == "entries" ? std::vector<std::wstring>{top} : subfolders(top);
    const int count = std::atoi(argv[3]);
    const int threads = std::atoi(argv[4]);
    if (folders.empty() || count < 1 || threads < 1) {
        std::fprintf(stderr, "%s: no subfolder, or no calls\n", argv[0]);
        return 2;
    }
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            if (!call(mode, folders, i)) {
                failed = true;
            }
        }
    };
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::jthread> helpers;
        for (int t = 1; t < threads; ++t) {
            helpers.emplace_back(work);
        }
        work();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (failed) {
        std::fprintf(stderr, "%s: a call failed\n", argv[0]);
        return 1;
    }
    std::printf("%s %d threads: %.1f ms, %.2f ms a call\n", mode.c_str(), threads, ms, ms / count);
    return 0;
}
