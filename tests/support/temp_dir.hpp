#pragma once

// A temporary folder for tests, removed with everything in it at the end of
// the test. Files are made from paths relative to it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/paths.hpp"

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

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Makes an empty file, creating the folders above it.
    void file(const std::string& relative) const
    {
        const std::filesystem::path full = path_ + "/" + relative;
        std::filesystem::create_directories(full.parent_path());
        const int fd = ::open(full.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) {
            throw std::runtime_error("cannot create " + full.string());
        }
        ::close(fd);
    }
    void folder(const std::string& relative) const
    {
        std::filesystem::create_directories(path_ + "/" + relative);
    }
    void link(const std::string& target, const std::string& relative) const
    {
        std::filesystem::create_symlink(target, path_ + "/" + relative);
    }
    bool exists(const std::string& relative) const
    {
        struct stat st;
        return ::lstat((path_ + "/" + relative).c_str(), &st) == 0;
    }

private:
    std::string path_;
};

}  // namespace quorvane::testing
