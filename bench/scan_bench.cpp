// Scanning folder trees of 10,000 to 1,000,000 files, flat and nested about
// 100 files to a folder, against `find DIR -type f | LC_ALL=C sort` on the
// same tree in the same run.
//
// The trees are made once under $QUORVANE_BENCH_DIR (default
// /tmp/quorvane-bench) and kept for later runs.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/working_list.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

enum class Shape { Flat, Nested };

std::string bench_root()
{
    const char* dir = std::getenv("QUORVANE_BENCH_DIR");
    return dir != nullptr ? dir : "/tmp/quorvane-bench";
}

// Names like real photo folders: mixed case, digits, some non-ASCII.
std::string file_name(long i)
{
    static const char* const stems[] = {"IMG_", "Scan ", "photo-", "Caf\xC3\xA9_", "DSC"};
    return stems[i % 5] + std::to_string(i * 7919 % 1000003) + (i % 3 == 0 ? ".JPG" : ".jpg");
}

const std::string& tree(long files, Shape shape)
{
    static std::map<std::pair<long, Shape>, std::string> made;
    auto [it, fresh] = made.try_emplace({files, shape});
    if (!fresh) {
        return it->second;
    }
    const std::string root = bench_root() + "/" + (shape == Shape::Flat ? "flat-" : "nested-") +
                             std::to_string(files);
    it->second = root;
    if (fs::exists(root + "/.complete")) {
        return it->second;
    }
    fs::remove_all(root);
    fs::create_directories(root);
    std::string folder = root;
    for (long i = 0; i < files; ++i) {
        if (shape == Shape::Nested && i % 100 == 0) {
            // Folders ten to a level, so the tree is a few levels deep.
            const long n = i / 100;
            folder = root + "/d" + std::to_string(n / 100) + "/e" + std::to_string(n / 10 % 10) +
                     "/Sub" + std::to_string(n % 10);
            fs::create_directories(folder);
        }
        const int fd = ::open((folder + "/" + file_name(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    std::ofstream(root + "/.complete");
    return it->second;
}

void scan(benchmark::State& state, Shape shape)
{
    const std::string& root = tree(state.range(0), shape);
    const Text folder = decode_name(root);
    const Walk walk = shape == Shape::Flat ? Walk::Flat : Walk::Recursive;
    for (auto _ : state) {
        auto files = scan_files(folder, walk, U"");
        if (!files) {
            state.SkipWithError(files.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(files);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void find_and_sort(benchmark::State& state, Shape shape)
{
    const std::string& root = tree(state.range(0), shape);
    const std::string command = "find '" + root + "' -type f | LC_ALL=C sort > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("find | sort failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Heap bytes the working list holds per listed file beyond its path text
// (the text's bytes and its terminator), measured on the nested tree.
void working_list_memory(benchmark::State& state)
{
    const std::string& root = tree(state.range(0), Shape::Nested);
    for (auto _ : state) {
        const auto in_use = [] {
            const struct mallinfo2 info = ::mallinfo2();
            return info.uordblks + info.hblkhd;  // heap chunks and mapped blocks
        };
        const std::size_t before = in_use();
        auto files = scan_files(decode_name(root), Walk::Recursive, U"");
        const std::size_t after = in_use();
        std::size_t text = 0;
        for (const FilePath& file : *files) {
            text += file.native().size() + 1;
        }
        state.counters["bytes_per_file_beyond_path"] =
            static_cast<double>(after - before - text) / static_cast<double>(files->size());
    }
}

BENCHMARK(working_list_memory)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(scan, flat, Shape::Flat)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(find_and_sort, flat, Shape::Flat)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(scan, nested, Shape::Nested)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(find_and_sort, nested, Shape::Nested)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane
