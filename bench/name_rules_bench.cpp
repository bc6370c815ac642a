// Throughput of the name rules on typical 20-character names.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/name_rules.hpp"

namespace quorvane {
namespace {

// Builds 1024 distinct names, a count the callers' `& 1023` index relies on. They have 19
// characters in ASCII and 21 otherwise.
std::vector<Text> typical_names(bool ascii)
{
    std::vector<Text> names;
    for (int i = 0; i < 1024; ++i) {
        Text stem = ascii ? U"IMG_2024011" : U"Sch\u00F6ne_F\u00E4hre_";
        // `k` runs from 1000 to 2023, so each name gets exactly four digits, lowest first: `i` =
        // 234 gives 1234, appended as "4321".
        for (int k = 1000 + i; k > 0; k /= 10) {
            stem += static_cast<char32_t>(U'0' + k % 10);
        }
        names.push_back(stem + U".jpg");
    }
    return names;
}

void specific_match(benchmark::State& state, bool ascii, TextView match)
{
    const std::vector<Text> names = typical_names(ascii);
    std::size_t i = 0;
    // The mask wraps the index after 1023 without a division, which works only while the number of
    // names is that power of two.
    for (auto _ : state) {
        Text renamed = match_new_name(names[i++ & 1023], match, U"photo");
        benchmark::DoNotOptimize(renamed);
    }
    // One iteration renames one name, so the reported items per second are names per second.
    state.SetItemsProcessed(state.iterations());
}

void prefix_mid_suffix(benchmark::State& state, bool ascii)
{
    const std::vector<Text> names = typical_names(ascii);
    const PartCounts counts{4, 5, 8, 3};
    std::uint64_t sequence = 0;
    for (auto _ : state) {
        // Counts and pattern are handed over at each call, so any work on them is timed too.
        Text renamed = parts_new_name(names[sequence & 1023], counts, U"{PREFIX}-{MID}-{SEQUENCE}",
                                      sequence + 1);
        ++sequence;
        benchmark::DoNotOptimize(renamed);
    }
    state.SetItemsProcessed(state.iterations());
}

// The same rule prepared once, as the window uses it.
void prepared_prefix_mid_suffix(benchmark::State& state, bool ascii)
{
    const std::vector<Text> names = typical_names(ascii);
    // Built before the loop, so its construction stays out of the timing.
    const PartsRule rule({4, 5, 8, 3}, U"{PREFIX}-{MID}-{SEQUENCE}");
    std::uint64_t sequence = 0;
    for (auto _ : state) {
        Text renamed = rule.new_name(names[sequence & 1023], sequence + 1);
        ++sequence;
        benchmark::DoNotOptimize(renamed);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(specific_match, ascii_hit, true, U"img");
BENCHMARK_CAPTURE(specific_match, ascii_miss, true, U"xyz");
// The match differs from "Fähre" in the names only by case, including a letter outside ASCII.
BENCHMARK_CAPTURE(specific_match, non_ascii_hit, false, U"F\u00C4HRE");
BENCHMARK_CAPTURE(prefix_mid_suffix, ascii, true);
BENCHMARK_CAPTURE(prefix_mid_suffix, non_ascii, false);
BENCHMARK_CAPTURE(prepared_prefix_mid_suffix, ascii, true);
BENCHMARK_CAPTURE(prepared_prefix_mid_suffix, non_ascii, false);

}  // namespace
}  // namespace quorvane
