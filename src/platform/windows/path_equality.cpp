// Windows compares names as its file systems do: unit by unit of UTF-16,
// without regard to letter case, by the system's own upper-case table. Path
// texts here are always in the platform's form (backslashes only, as
// folder_path and join_path write them).

#include <windows.h>

#include <functional>

#include "platform/paths.hpp"
#include "platform/windows/wide.hpp"

namespace quorvane {

bool paths_equal(std::string_view a, std::string_view b)
{
    if (a == b) {
        return true;
    }
    const std::wstring wide_a = to_wide(a);
    const std::wstring wide_b = to_wide(b);
    return CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

// The key upper-cases each UTF-16 unit on its own, as the ordinal comparison
// does, so that equal paths get equal keys.
std::string path_key(std::string_view path)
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

std::size_t path_hash(std::string_view path) { return std::hash<std::string>{}(path_key(path)); }

}  // namespace quorvane
