// A refresh of 100,000 listed files with the main window built: filter by
// the match text, rebuild the rows, select them all, write the status.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <string>

#include "gui/app.hpp"

namespace quorvane {
namespace {

std::vector<FilePath> listed_files(int count)
{
    std::vector<FilePath> files;
    files.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        files.emplace_back("/home/user/Pictures/2024/IMG_" + std::to_string(100000 + i) + ".jpg");
    }
    return files;
}

void refresh(benchmark::State& state)
{
    App app;
    app.show();
    app.folder.set("/home/user/Pictures/2024");
    // Every listed file matches, so each refresh filters and rebuilds all
    // of them.
    app.match.subscribe({});
    app.match.set("img");
    const std::vector<FilePath> files = listed_files(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        app.files = files;
        state.ResumeTiming();
        app.refresh();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(refresh)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
