#pragma once

// Listing folders: which folders exist, and the regular files of a folder or
// of its whole tree. One header; the system's own calls live in posix/ and
// windows/.

#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/work_progress.hpp"
#include "platform/path_list.hpp"
#include "platform/paths.hpp"
#include "platform/system_error.hpp"

namespace quorvane {

// Whether `path` is an existing folder, following links. The empty path is
// the current folder.
bool is_existing_folder(const std::string& path);

// A folder path as the system reads it at this moment where only the
// process's current folders complete it (is_drive_relative: "D:",
// "D:photos", "\\photos" on Windows): its root made full, as
// GetFullPathNameW does from the drive's current folder, the rest kept as
// written. Any other path, and every path on POSIX, as it is.
std::string resolved_folder(std::string folder);

enum class Walk { Flat, Recursive };

// The regular files (links to regular files included) in `folder`, with
// Walk::Recursive in all its subfolders too, as paths joined to `folder`
// (join_path) in listing order, however deep the tree and long the paths;
// the list's root is folder_prefix(folder).
// Links to folders are never entered, nor is a folder that is its own
// ancestor (a loop); subfolders that cannot be read are skipped, and so are
// entries that cannot be queried (those of a folder that may be read but
// not searched), since no call could reach them. Fails only
// when `folder` itself cannot be read, or with Error::Stopped when
// `progress` (which counts each file found as one step) asks to stop.
Result<PathList> list_files(const std::string& folder, Walk walk, WorkProgress* progress = nullptr);

}  // namespace quorvane
