#pragma once

// Whether the tests run under Wine rather than on Windows, for the few
// behaviours that Wine does not have.

#ifdef _WIN32
#include <windows.h>
#endif

namespace quorvane::testing {

inline bool running_under_wine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Whether the system has the ICU that case mapping calls (Windows' icu.dll;
// Wine has none). Always true elsewhere.
inline bool case_mapping_available()
{
#ifdef _WIN32
    return LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) != nullptr;
#else
    return true;
#endif
}

}  // namespace quorvane::testing
