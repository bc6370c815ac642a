#pragma once

// Windows' own comparison of names without regard to letter case, behind
// the path rules of paths.hpp.

#include <string>
#include <string_view>

namespace quorvane::windows {

// Whether two path texts are equal unit by unit of UTF-16, each unit
// upper-cased by the system's table (CompareStringOrdinal).
bool equal_ignoring_case(std::string_view a, std::string_view b);

// One UTF-16 unit upper-cased by the system's table, as that comparison
// does; path_key builds on it.
char16_t upper_case_unit(char16_t unit);

}  // namespace quorvane::windows
