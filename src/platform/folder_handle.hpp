#pragma once

// Open files and folders as the system holds them: a descriptor on POSIX, a
// HANDLE on Windows. Each has one owner at a time and closes itself.

#include <string>
#include <utility>

namespace quorvane {

class SystemHandle {
public:
#ifdef _WIN32
    using Native = void*;  // HANDLE
    static constexpr Native NONE = nullptr;
#else
    using Native = int;
    static constexpr Native NONE = -1;
#endif

    SystemHandle() = default;
    explicit SystemHandle(Native native) : native_(native) {}
    ~SystemHandle() { close(); }
    SystemHandle(SystemHandle&& other) noexcept : native_(std::exchange(other.native_, NONE)) {}
    SystemHandle& operator=(SystemHandle&& other) noexcept
    {
        if (this != &other) {
            close();
            native_ = std::exchange(other.native_, NONE);
        }
        return *this;
    }
    SystemHandle(const SystemHandle&) = delete;
    SystemHandle& operator=(const SystemHandle&) = delete;

    bool is_open() const { return native_ != NONE; }
    Native native() const { return native_; }
    // Closes it now (posix/ and windows/ rename.cpp).
    void close();

private:
    Native native_ = NONE;
};

// An open folder, whose entries the rename's calls name relative to it.
class FolderHandle : public SystemHandle {
public:
    FolderHandle() = default;
#ifdef _WIN32
    // The handle and the full path it was opened by: its entries are named
    // by the folder's path, asked of the handle, or this one where the
    // system cannot tell it (Wine, past MAX_PATH).
    FolderHandle(Native native, std::string path) : SystemHandle(native), path_(std::move(path)) {}
    const std::string& opened_path() const { return path_; }

private:
    std::string path_;
#else
    explicit FolderHandle(Native native) : SystemHandle(native) {}
#endif
};

}  // namespace quorvane
