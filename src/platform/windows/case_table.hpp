#pragma once

// Windows' own comparison of names without regard to letter case, behind
// the path rules of paths.hpp.

#include <string>
#include <string_view>

namespace quorvane::windows {

// Whether two path texts are equal unit by unit of UTF-16, each unit
// upper-cased by the system's table (CompareStringOrdinal).
bool equal_ignoring_case(std::string_view a, std::string_view b);

// A key that equal paths share: each UTF-16 unit upper-cased on its own.
std::string upper_case_key(std::string_view path);

}  // namespace quorvane::windows
