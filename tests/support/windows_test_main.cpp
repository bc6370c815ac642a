// The tests' main on Windows. Case mapping comes from the system's icu.dll,
// which is loaded on first use; on a system without it (older Windows, or
// Wine) the suites named in QUORVANE_SUITES_NEEDING_ICU are left out, and
// the run says so, instead of ending at their first call into ICU.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const std::string suites = QUORVANE_SUITES_NEEDING_ICU;
    if (!suites.empty() &&
        LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) == nullptr) {
        std::string filter = GTEST_FLAG_GET(filter);
        filter += filter.find('-') == std::string::npos ? "-" : ":";
        filter += suites;
        GTEST_FLAG_SET(filter, filter);
        std::printf("No icu.dll on this system: leaving out %s\n", suites.c_str());
    }
    return RUN_ALL_TESTS();
}
