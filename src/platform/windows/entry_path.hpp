#pragma once

// The path by which Windows names an entry of a folder kept open as a
// handle (OpenFolder): the folder's final path, which the system gives in
// its "\\?\" form, and the name within it.

#include <string>

#include "platform/folder_handle.hpp"

namespace quorvane {

std::wstring entry_path(const FolderHandle& folder, const char* name);

}  // namespace quorvane
