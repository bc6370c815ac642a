#pragma once

// The folders a recursive walk is inside of, by who they are (device and
// inode number on POSIX, volume serial number and file index on Windows):
// a folder that is its own ancestor would lead the walk round in a loop.
// Two folders that merely have the same identity side by side (one folder
// reached through two junctions or mounted twice, a file system that reuses
// numbers) are both listed; only a true loop is cut.

#include <cstdint>
#include <memory>

namespace quorvane {

struct FolderIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// One folder of the walk and the chain of folders above it, shared by the
// folders below it.
struct FolderAncestry {
    FolderIdentity self;
    std::shared_ptr<const FolderAncestry> parent;

    // Whether `folder` is this folder or one above it.
    bool holds(const FolderIdentity& folder) const
    {
        for (const FolderAncestry* at = this; at != nullptr; at = at->parent.get()) {
            if (at->self == folder) {
                return true;
            }
        }
        return false;
    }
};

// The ancestry of `folder` entered below `parent` (null for the walk's top
// folder), or null when `folder` is `parent` or one above it: a loop, which
// the walk does not enter.
inline std::shared_ptr<const FolderAncestry> enter_folder(
    const std::shared_ptr<const FolderAncestry>& parent, const FolderIdentity& folder)
{
    if (parent != nullptr && parent->holds(folder)) {
        return nullptr;
    }
    return std::make_shared<const FolderAncestry>(FolderAncestry{folder, parent});
}

}  // namespace quorvane
