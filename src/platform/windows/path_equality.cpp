// Windows compares names as its file systems do: unit by unit of UTF-16,
// without regard to letter case, by the system's own upper-case table.

#include <windows.h>

#include "platform/windows/case_table.hpp"
#include "platform/windows/wide.hpp"

namespace quorvane::windows {

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    const std::wstring wide_a = to_wide(a);
    const std::wstring wide_b = to_wide(b);
    return CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

// The key upper-cases each UTF-16 unit on its own, as the ordinal comparison
// does, so that equal paths get equal keys.
std::string upper_case_key(std::string_view path)
{
    std::wstring units = to_wide(path);
    for (wchar_t& unit : units) {
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            continue;  // surrogates have no case of their own
        }
        wchar_t upper = unit;
        if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &unit, 1, &upper, 1, nullptr,
                          nullptr, 0) == 1) {
            unit = upper;
        }
    }
    return from_wide(units);
}

}  // namespace quorvane::windows
