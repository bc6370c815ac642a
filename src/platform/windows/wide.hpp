#pragma once

// Path texts to the UTF-16 that the Windows API takes, and back. Windows
// names are sequences of UTF-16 units that need not pair up; a lone
// surrogate travels in the path text as its three-byte form (the
// generalised UTF-8 known as WTF-8), so every name read from a folder
// converts back to the units it came from.

#include <string>
#include <string_view>

namespace quorvane {

std::wstring to_wide(std::string_view path);
std::string from_wide(std::wstring_view units);

}  // namespace quorvane
