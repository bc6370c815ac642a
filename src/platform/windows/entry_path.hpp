#pragma once

// The path by which Windows names an entry of a folder kept open as a
// descriptor (OpenFolder): the folder's final path, which the system gives
// in its "\\?\" form, and the name within it.

#include <string>

namespace quorvane {

std::wstring entry_path(int folder, const char* name);

}  // namespace quorvane
