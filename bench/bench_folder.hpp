#pragma once

// Where the benchmarks make their files: the folder that QUORVANE_BENCH_DIR
// names, or else quorvane-bench in the system's temporary folder
// (std::filesystem::temp_directory_path: $TMPDIR where it is set, else
// /tmp), so that a benchmark writes where the machine keeps scratch files.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quorvane::bench {

inline std::string bench_root()
{
    const char* dir = std::getenv("QUORVANE_BENCH_DIR");
    if (dir != nullptr && *dir != '\0') {
        return dir;
    }
    return (std::filesystem::temp_directory_path() / "quorvane-bench").string();
}

}  // namespace quorvane::bench
