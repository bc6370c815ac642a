// Applying 10,000 and 100,000 renames in one folder, on tmpfs and on disk:
// the plan, its check, the renames and the rescan, against the same system
// calls in a bare loop (one existence check and one no-replace rename per
// file).
//
// Each iteration renames every file of the folder, alternately from
// "IMG_…" to "PIC_…" and back, so the folder is ready for the next one.
// The folders are made under /dev/shm (tmpfs) and $QUORVANE_BENCH_DIR
// (default /tmp/quorvane-bench, on disk) and removed afterwards.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine.hpp"
#include "fileset.hpp"
#include "rename_plan.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

enum class Medium { Tmpfs, Disk };

std::string make_folder(Medium medium, long files)
{
    const char* dir = std::getenv("QUORVANE_BENCH_DIR");
    const std::string base =
        medium == Medium::Tmpfs ? "/dev/shm" : (dir != nullptr ? dir : "/tmp/quorvane-bench");
    const std::string folder = base + "/apply-" + std::to_string(files);
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (long i = 0; i < files; ++i) {
        const int fd = ::open((folder + "/IMG_" + std::to_string(100000 + i) + ".jpg").c_str(),
                              O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return folder;
}

void apply(benchmark::State& state, Medium medium)
{
    const std::string folder = make_folder(medium, state.range(0));
    const Text folder_text = decode_name(folder);
    auto scanned = scan_files(folder_text, Walk::Flat, U"");
    std::vector<FilePath> files = std::move(scanned).value();
    SystemFileSystem system;
    bool forward = true;
    for (auto _ : state) {
        const Text match = forward ? U"IMG" : U"PIC";
        const Text replacement = forward ? U"PIC" : U"IMG";
        forward = !forward;
        const Result<RenamePlan> plan = build_plan(files, [&](const FilePath& file, std::uint64_t) {
            return Result<Text>(match_new_name(decode_name(file.name()), match, replacement));
        });
        const PlanCheck check = check_plan(*plan, system);
        const BatchResult batch = apply_changes(check.changes, system);
        auto rescanned = scan_files(folder_text, Walk::Flat, U"");
        if (check.verdict != PlanCheck::Verdict::Ready || batch.error || !rescanned) {
            state.SkipWithError("the batch did not complete");
            break;
        }
        files = std::move(rescanned).value();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(folder);
}

void bare_loop(benchmark::State& state, Medium medium)
{
    const std::string folder = make_folder(medium, state.range(0));
    std::vector<std::string> from;
    std::vector<std::string> to;
    for (long i = 0; i < state.range(0); ++i) {
        const std::string number = std::to_string(100000 + i);
        from.push_back(folder + "/IMG_" + number + ".jpg");
        to.push_back(folder + "/PIC_" + number + ".jpg");
    }
    bool forward = true;
    for (auto _ : state) {
        const auto& sources = forward ? from : to;
        const auto& targets = forward ? to : from;
        forward = !forward;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            struct stat st;
            if (::lstat(targets[i].c_str(), &st) == 0 ||
                ::renameat2(AT_FDCWD, sources[i].c_str(), AT_FDCWD, targets[i].c_str(),
                            RENAME_NOREPLACE) != 0) {
                state.SkipWithError("a rename failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(folder);
}

BENCHMARK_CAPTURE(apply, tmpfs, Medium::Tmpfs)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bare_loop, tmpfs, Medium::Tmpfs)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(apply, disk, Medium::Disk)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(bare_loop, disk, Medium::Disk)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane
