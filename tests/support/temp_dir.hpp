#pragma once

// A temporary folder for tests, removed with everything in it at the end of
// the test. Files are made from paths relative to it.

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#ifdef _WIN32
#include "platform/windows/wide.hpp"
#endif

namespace quorvane::testing {

// The path texts of `files`, for comparing lists of files in tests.
inline std::vector<std::string> natives(const std::vector<FilePath>& files)
{
    std::vector<std::string> out;
    for (const FilePath& file : files) {
        out.push_back(file.native());
    }
    return out;
}

// A path text (UTF-8 on Windows, bytes elsewhere) as a std::filesystem
// path, and back: std::filesystem's own narrow strings are in the ANSI code
// page on Windows.
inline std::filesystem::path fs_path(const std::string& text)
{
#ifdef _WIN32
    return std::filesystem::path(system_path(text));
#else
    return std::filesystem::path(text);
#endif
}

inline std::string path_text(const std::filesystem::path& path, char separator = PATH_SEPARATOR)
{
#ifdef _WIN32
    const std::u8string wide = path.u8string();
    std::string text(wide.begin(), wide.end());
#else
    std::string text = path.native();
#endif
    std::replace(text.begin(), text.end(), PATH_SEPARATOR, separator);
    return text;
}

// Paths are path texts in the platform's form; relative paths are written
// with "/" in tests and take the platform's separator here.
class TempDir {
public:
    TempDir()
    {
#ifdef _WIN32
        static std::atomic<unsigned> made{0};
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (;;) {
            const std::filesystem::path candidate =
                base / ("quorvane-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                        std::to_string(made++));
            if (std::filesystem::create_directory(candidate)) {
                path_ = from_wide(candidate.native());
                break;
            }
        }
#else
        make_in(std::filesystem::temp_directory_path());
#endif
    }
#ifndef _WIN32
    // A folder of its own in `base`, on that volume (a tmpfs, say).
    explicit TempDir(const std::filesystem::path& base) { make_in(base); }
#endif
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(fs_path(path_), ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const
    {
        std::string out = path_ + PATH_SEPARATOR + relative;
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(path_.size()), out.end(), '/',
                     PATH_SEPARATOR);
        return out;
    }

    // Makes an empty file, creating the folders above it.
    void file(const std::string& relative) const
    {
        const std::string full = *this / relative;
#ifdef _WIN32
        make_folders(full.substr(0, full.rfind(PATH_SEPARATOR)));
        const HANDLE handle = CreateFileW(system_path(full).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot create " + full);
        }
        CloseHandle(handle);
#else
        std::filesystem::create_directories(fs_path(full).parent_path());
        const int fd = ::open(full.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) {
            throw std::runtime_error("cannot create " + full);
        }
        ::close(fd);
#endif
    }
    void folder(const std::string& relative) const
    {
#ifdef _WIN32
        make_folders(*this / relative);
#else
        std::filesystem::create_directories(fs_path(*this / relative));
#endif
    }
    void link(const std::string& target, const std::string& relative) const
    {
        std::filesystem::create_symlink(fs_path(target), fs_path(*this / relative));
    }
    bool exists(const std::string& relative) const
    {
#ifdef _WIN32
        return GetFileAttributesW(system_path(*this / relative).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
        struct stat st;
        return ::lstat((*this / relative).c_str(), &st) == 0;
#endif
    }

private:
#ifndef _WIN32
    void make_in(const std::filesystem::path& base)
    {
        std::string pattern = (base / "quorvane-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed in " + base.string());
        }
        path_ = pattern;
    }
#endif
#ifdef _WIN32
    // Makes the folder `full` and those above it below this one, each by its
    // long-path form, so that trees deeper than MAX_PATH can be made.
    void make_folders(const std::string& full) const
    {
        for (std::size_t at = path_.size() + 1; at <= full.size(); ++at) {
            if (at == full.size() || full[at] == PATH_SEPARATOR) {
                CreateDirectoryW(system_path(full.substr(0, at)).c_str(), nullptr);
            }
        }
    }
#endif

    std::string path_;
};

}  // namespace quorvane::testing
