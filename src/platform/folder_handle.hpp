#pragma once

// An open folder as the system holds it: a descriptor on POSIX, a HANDLE on
// Windows. It has one owner at a time and closes itself.

#include <string>
#include <utility>

namespace quorvane {

class FolderHandle {
public:
#ifdef _WIN32
    using Native = void*;  // HANDLE
    static constexpr Native NONE = nullptr;
#else
    using Native = int;
    static constexpr Native NONE = -1;
#endif

    FolderHandle() = default;
#ifdef _WIN32
    // The handle and the full path it was opened by: its entries are named
    // by the folder's path, asked of the handle, or this one where the
    // system cannot tell it (Wine, past MAX_PATH).
    FolderHandle(Native native, std::string path) : native_(native), path_(std::move(path)) {}
    const std::string& opened_path() const { return path_; }
#else
    explicit FolderHandle(Native native) : native_(native) {}
#endif
    ~FolderHandle() { close(); }
    FolderHandle(FolderHandle&& other) noexcept
        : native_(std::exchange(other.native_, NONE))
#ifdef _WIN32
          ,
          path_(std::move(other.path_))
#endif
    {
    }
    FolderHandle& operator=(FolderHandle&& other) noexcept
    {
        if (this != &other) {
            close();
            native_ = std::exchange(other.native_, NONE);
#ifdef _WIN32
            path_ = std::move(other.path_);
#endif
        }
        return *this;
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool is_open() const { return native_ != NONE; }
    Native native() const { return native_; }
    // Closes the folder now (posix/ and windows/ rename.cpp).
    void close();

private:
    Native native_ = NONE;
#ifdef _WIN32
    std::string path_;
#endif
};

}  // namespace quorvane
