// Applying 10,000 and 100,000 renames in one folder, on tmpfs and on disk:
// the plan, its check, the renames and the rescan, against the same system
// calls in a bare loop (one existence check and one no-replace rename per
// file).
//
// The folders are made under /dev/shm (tmpfs) and $QUORVANE_BENCH_DIR
// (default /tmp/quorvane-bench, on disk) and removed afterwards.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <string>

#include "core/name_rules.hpp"
#include "core/rename_plan.hpp"
#include "core/working_list.hpp"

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

// One batch: plan, check, renames, rescan. Gives the rescanned files.
std::vector<FilePath> apply_batch(const std::vector<FilePath>& files, const Text& folder,
                                  TextView match, TextView replacement)
{
    const Result<RenamePlan> plan = build_plan(files, [&](const FilePath& file, std::uint64_t) {
        return Result<Text>(match_new_name(decode_name(file.name()), match, replacement));
    });
    SystemFileSystem system;
    const PlanCheck check = check_plan(*plan, system);
    const BatchResult batch = apply_changes(check.changes, system);
    auto rescanned = scan_files(folder, Walk::Flat, U"");
    if (check.verdict != PlanCheck::Verdict::Ready || batch.error || !rescanned) {
        throw std::runtime_error("the batch did not complete");
    }
    return std::move(rescanned).value();
}

// The reference: for each file, one existence check of the destination and
// one no-replace rename, by path.
void bare_renames(const std::vector<std::string>& sources, const std::vector<std::string>& targets)
{
    for (std::size_t i = 0; i < sources.size(); ++i) {
        struct stat st;
        if (::lstat(targets[i].c_str(), &st) == 0 ||
            ::renameat2(AT_FDCWD, sources[i].c_str(), AT_FDCWD, targets[i].c_str(),
                        RENAME_NOREPLACE) != 0) {
            throw std::runtime_error("a rename failed");
        }
    }
}

// Each iteration runs the bare loop and a whole batch on the same folder,
// one renaming IMG_ to PIC_ and the other back, taking turns at going
// first, so that both meet the same state of the machine (a disk still
// writing back the other's renames, say). The reported time is the
// batch's; the counters give the bare loop's time and the ratio of the two.
void apply(benchmark::State& state, Medium medium)
{
    const std::string folder = make_folder(medium, state.range(0));
    const Text folder_text = decode_name(folder);
    std::vector<std::string> img;
    std::vector<std::string> pic;
    for (long i = 0; i < state.range(0); ++i) {
        const std::string number = std::to_string(100000 + i);
        img.push_back(folder + "/IMG_" + number + ".jpg");
        pic.push_back(folder + "/PIC_" + number + ".jpg");
    }
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    double batch_seconds = 0;
    double bare_seconds = 0;
    bool bare_first = true;
    for (auto _ : state) {
        const auto timed_bare = [&](const auto& from, const auto& to) {
            const auto start = Clock::now();
            bare_renames(from, to);
            bare_seconds += seconds(Clock::now() - start);
        };
        const auto timed_batch = [&](TextView match, TextView replacement) {
            const std::vector<FilePath> files = scan_files(folder_text, Walk::Flat, U"").value();
            const auto start = Clock::now();
            apply_batch(files, folder_text, match, replacement);
            const double taken = seconds(Clock::now() - start);
            batch_seconds += taken;
            return taken;
        };
        double batch_taken;
        if (bare_first) {
            timed_bare(img, pic);
            batch_taken = timed_batch(U"PIC", U"IMG");
        } else {
            batch_taken = timed_batch(U"IMG", U"PIC");
            timed_bare(pic, img);
        }
        bare_first = !bare_first;
        state.SetIterationTime(batch_taken);
    }
    state.counters["bare_loop_ms"] = bare_seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["batch_to_bare"] = batch_seconds / bare_seconds;
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(folder);
}

BENCHMARK_CAPTURE(apply, tmpfs, Medium::Tmpfs)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(apply, disk, Medium::Disk)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace quorvane
