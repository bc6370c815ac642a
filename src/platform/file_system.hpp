#pragma once

// The file system a batch of renames works on, behind an interface so that
// the batch can be tested against one that fails anywhere.

#include <string>

#include "platform/rename.hpp"

namespace quorvane {

// What the batch asks of the file system.
class RenameFileSystem {
public:
    virtual ~RenameFileSystem() = default;
    // Whether anything exists at `path`; a failed lookup counts as nothing.
    virtual bool exists(const std::string& path) = 0;
    // Whether two paths name one entry (a file system that ignores case).
    virtual bool same_entry(const std::string& a, const std::string& b) = 0;
    // Renames within a folder, never replacing; 0 or the error number.
    virtual int rename(const std::string& from, const std::string& to) = 0;
};

// The file system of this machine. Every path it is given lies in one
// folder with the others of its batch, which it keeps open.
class SystemFileSystem final : public RenameFileSystem {
public:
    bool exists(const std::string& path) override;
    bool same_entry(const std::string& a, const std::string& b) override;
    int rename(const std::string& from, const std::string& to) override;

private:
    OpenFolder folder_;
};

}  // namespace quorvane
