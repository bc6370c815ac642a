#pragma once

// Path texts to the UTF-16 that the Windows API takes, and back. Windows
// names are sequences of UTF-16 units that need not pair up; a lone
// surrogate travels in the path text as its three-byte form (the
// generalised UTF-8 known as WTF-8), so every name read from a folder
// converts back to the units it came from.

#include <string>
#include <string_view>

namespace quorvane {

// FIXME: paths longer than MAX_PATH (260 units) reach the system as they
// are, so folders that deep are skipped by the walk and their files cannot
// be renamed. A "\\?\" prefix would lift the limit but also turns off the
// system's reading of ".." components, which folder texts may keep.
std::wstring to_wide(std::string_view path);
std::string from_wide(std::wstring_view units);

}  // namespace quorvane
