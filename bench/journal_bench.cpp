// The record of a batch: writing it to the state folder and flushing it
// with its folder to the disk, before the first rename, and removing it
// after the last, for batches of 10,000 to 1,000,000 renames whose paths
// are as long as the window benchmark's. The state folder lies below
// bench_root() (bench_folder.hpp), on the disk.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_tree.hpp"
#include "core/journal.hpp"

namespace quorvane {
namespace {

void record(benchmark::State& state)
{
    const auto count = static_cast<std::uint64_t>(state.range(0));
    const std::string folder = bench::bench_root() + "/apply-" + std::to_string(count);
    const std::string state_folder = bench::bench_root() + "/state/quorvane";
    std::vector<Change> changes;
    changes.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string name = bench::file_name(i);
        changes.push_back({FilePath(folder + "/Qv" + name), FilePath(folder + "/Zw" + name)});
    }
    // Files as a disk gives them: numbers of their full size, times to the
    // nanosecond.
    std::vector<FileIdentity> files(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        FileIdentity& file = files[i];
        file.kind = FileIdentity::Kind::File;
        file.size = 1000 + i * 37;
        file.modified_seconds = 1'760'000'000 + static_cast<std::int64_t>(i);
        file.modified_nanoseconds = static_cast<std::uint32_t>((i * 7919) % 1'000'000'000);
        file.born_ns = file.modified_seconds * 1'000'000'000 - 12345;
        file.volume = 0x10302;
        file.index = 0x1a0000 + i;
    }
    for (auto _ : state) {
        BatchRecord record;
        SystemError error = record.write(state_folder, folder, changes, files, Direction::Forward);
        if (!error) {
            error = record.forget();
        }
        if (error) {
            state.SkipWithError(error.describe().c_str());
            return;
        }
    }
    state.counters["record_bytes"] = static_cast<double>(
        encode_journal({0, count, folder, changes, Direction::Forward, 0, files, {}}).size());
}

BENCHMARK(record)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace quorvane
