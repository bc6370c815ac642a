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

char16_t upper_case_unit(char16_t unit)
{
    const wchar_t in = static_cast<wchar_t>(unit);
    wchar_t upper = in;
    return LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &in, 1, &upper, 1, nullptr,
                         nullptr, 0) == 1
               ? static_cast<char16_t>(upper)
               : unit;
}

}  // namespace quorvane::windows
