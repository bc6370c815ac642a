#pragma once

// Whether the tests run under Wine rather than on Windows, for the few
// behaviours that Wine does not have. Always false elsewhere.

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

}  // namespace quorvane::testing
