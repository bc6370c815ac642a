// PREVIEW RENAMES and APPLY RENAMES on 1,000 files whose new names run far
// past what any volume takes: Specific Match with a 32,767-character
// replacement (non-ASCII) on stems that hold the match text 200 times each.
// Timed through the window, until the preview is painted or the batch's
// message is given, against the same action with a one-character
// replacement on the same files, the two taking turns at going first
// (A, B, B, A, ...). Memory is the process's resident size before the first
// run and after the last, and its peak.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_folder.hpp"
#include "gui/app.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

constexpr int FILES = 1000;

std::string make_folder()
{
    const std::string folder = bench::bench_root() + "/long-names";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < FILES; ++i) {
        const std::string name = "Fot\xC3\xB3_\xCE\xB1\xCE\xB2_" + std::string(200, 'a') + "_" +
                                 std::to_string(10000 + i) + ".jpg";
        const int fd = ::open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return folder;
}

double resident_mb()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

double peak_mb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1e3;
}

enum class Action { Preview, Apply };

// Runs the action and gives the seconds it took, until its window is
// painted or its message is given.
double timed(App& app, Action action)
{
    const auto start = std::chrono::steady_clock::now();
    if (action == Action::Preview) {
        app.show_preview();
        QApplication::processEvents();
    } else {
        app.apply_renames();
    }
    const double taken =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != &app) {
            window->close();
        }
    }
    QApplication::processEvents();
    return taken;
}

void long_names(benchmark::State& state, Action action)
{
    const std::string folder = make_folder();
    App app;
    std::string last_message;
    app.dialogs.message = [&](QWidget*, App::MessageKind, const QString& text) {
        last_message = text.left(60).toStdString();
    };
    app.dialogs.ask = [](QWidget*, const QString&) { return false; };
    app.show();
    app.folder.set(QString::fromStdString(folder));
    app.scan();
    app.match.set("a");
    const QString long_replacement(32767, QChar(0x00FC));

    const double rss_before = resident_mb();
    double long_seconds = 0;
    double short_seconds = 0;
    bool long_first = true;
    for (auto _ : state) {
        const auto run = [&](const QString& replacement, double& total) {
            app.match_replacement.set(replacement);
            const double taken = timed(app, action);
            total += taken;
            return taken;
        };
        double long_taken;
        if (long_first) {
            long_taken = run(long_replacement, long_seconds);
            run("b", short_seconds);
        } else {
            run("b", short_seconds);
            long_taken = run(long_replacement, long_seconds);
        }
        long_first = !long_first;
        state.SetIterationTime(long_taken);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["long_ms"] = long_seconds * 1000 / n;
    state.counters["short_ms"] = short_seconds * 1000 / n;
    state.counters["long_to_short"] = long_seconds / short_seconds;
    state.counters["rss_before_mb"] = rss_before;
    state.counters["rss_after_mb"] = resident_mb();
    state.counters["rss_peak_mb"] = peak_mb();
    state.SetLabel(last_message);
    fs::remove_all(folder);
}

BENCHMARK_CAPTURE(long_names, preview, Action::Preview)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(long_names, apply, Action::Apply)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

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
