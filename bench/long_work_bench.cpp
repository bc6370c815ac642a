// SCAN (with no match text, and with one that every stem holds), PREVIEW
// RENAMES and APPLY RENAMES clicked on the main window over a tree of
// 1,000,000 files (100 to a folder, names with accents and
// underscores), each run two ways in turn (A, B, A, B):
//   A: as the program runs them, long work on a thread of its own with the
//      busy cursor, the progress dialog and Stop;
//   B: the same operation with no progress machinery: its work on a thread
//      of its own too (run_blocked), the GUI thread waiting for it without
//      processing events. Run straight on the GUI thread instead, B would
//      leave its lists in the GUI thread's heap, and A, freeing them, would
//      pay for merging a million freed blocks there.
// For A it reports the longest gap between two ticks of a 10 ms timer on
// the GUI thread (the longest time the window processed no event, tick
// period included); for both the time from the click until the window has
// processed what the operation posted (painting included), and the ratio
// A / B with its spread.
//
// APPLY renames every file (Specific Match "_" to "-", then back), rescans
// the tree and reports; the question and the message are answered through
// the window's dialog seam.
//
// The recovery at start of a batch of all those files cut short half-way is
// timed until its question, against the same reading back with no window.
//
// The tree is made once below bench_root() (bench_folder.hpp) and kept; a
// batch that fails leaves it half renamed, so the tree is checked before
// each run and made again when needed.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/memory.hpp"
#include "bench_folder.hpp"
#include "core/journal.hpp"
#include "core/unfinished_batch.hpp"
#include "gui/app.hpp"
#include "gui/long_work.hpp"
#include "stall_watch.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

constexpr long FILES = 1'000'000;

using bench::bench_root;

// Every stem holds one underscore, which APPLY turns into a hyphen.
std::string file_name(long i)
{
    static const char* const stems[] = {"IMG_", "Scan_", "photo_", "Caf\xC3\xA9_",
                                        "\xCE\xA6\xCF\x89\xCF\x84\xCF\x8C_"};
    return stems[i % 5] + std::to_string(i * 7919 % 1000003) + (i % 3 == 0 ? ".JPG" : ".jpg");
}

std::string folder_of_file(const std::string& root, long i)
{
    const long n = i / 100;
    return root + "/d" + std::to_string(n / 100) + "/e" + std::to_string(n / 10 % 10) + "/Sub" +
           std::to_string(n % 10);
}

const std::string& tree()
{
    static const std::string root = [] {
        const std::string path = bench_root() + "/long-work-" + std::to_string(FILES);
        if (fs::exists(path + "/.complete") &&
            fs::exists(folder_of_file(path, FILES - 1) + "/" + file_name(FILES - 1))) {
            return path;
        }
        fs::remove_all(path);
        for (long i = 0; i < FILES; ++i) {
            const std::string folder = folder_of_file(path, i);
            if (i % 100 == 0) {
                fs::create_directories(folder);
            }
            const int fd = ::open((folder + "/" + file_name(i)).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        std::ofstream(path + "/.complete");
        return path;
    }();
    return root;
}

struct Run {
    double seconds = 0;
    double longest_gap_ms = 0;
};

// The baseline's way to run long work: on a thread of its own, as the
// program runs it, which merges what the work freed before it ends, while
// the GUI thread waits for it without processing events: no cursor, no
// dialog, no Stop.
WorkEnd run_blocked(const WorkPlace&, WorkProgress& progress, const DescribeProgress&,
                    const std::function<void()>& work)
{
    std::exception_ptr fault;
    std::jthread([&work, &fault] {
        try {
            work();
        } catch (...) {
            fault = std::current_exception();
        }
        merge_freed_blocks();
    }).join();
    if (fault) {
        std::rethrow_exception(fault);
    }
    return progress.stop_requested() ? WorkEnd::Stopped : WorkEnd::Done;
}

bench::StallWatch& stall_watch()
{
    static bench::StallWatch watch;
    return watch;
}

// Runs `act` on the GUI thread and waits until the window has processed
// what it posted. Stalls are watched with `watched` as their label, unless
// it is nullptr.
Run time_on_window(const std::function<void()>& act, const char* watched)
{
    QElapsedTimer since_tick;
    double longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(since_tick.nsecsElapsed()) / 1e6);
        since_tick.restart();
        stall_watch().tick();
    });
    QApplication::processEvents();
    ticks.start(10);
    QElapsedTimer clock;
    clock.start();
    since_tick.start();
    stall_watch().tick();
    stall_watch().watch_as(watched);
    act();
    QApplication::processEvents();
    stall_watch().watch_as(nullptr);
    Run run;
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    longest = std::max(longest, static_cast<double>(since_tick.nsecsElapsed()) / 1e6);
    run.longest_gap_ms = longest;
    return run;
}

// Clicks `button`, as time_on_window.
Run click_and_time(App& app, const QString& button, const char* watched)
{
    QAbstractButton* target = nullptr;
    for (QAbstractButton* candidate : app.findChildren<QAbstractButton*>()) {
        if (candidate->text() == button) {
            target = candidate;
        }
    }
    return time_on_window([target] { QTest::mouseClick(target, Qt::LeftButton); }, watched);
}

void close_previews()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == "Rename Preview") {
            widget->close();
        }
    }
    QApplication::processEvents();
}

struct Operation {
    const char* button;
    // Sets the window up before a run; `run` counts from 0.
    void (*prepare)(App& app, int run);
};

void long_work(benchmark::State& state, Operation operation)
{
    App app;
    app.dialogs.ask = [](QWidget*, const QString&) { return true; };
    app.dialogs.message = [&state](QWidget*, App::MessageKind kind, const QString& text) {
        if (kind == App::MessageKind::Error) {
            state.SkipWithError(text.toStdString().c_str());
        }
    };
    app.show();
    app.folder.set(QString::fromStdString(tree()));
    app.include_subfolders.set(true);
    app.scan();

    std::vector<double> ratios;
    std::vector<double> gaps;
    double own_seconds = 0;
    double caller_seconds = 0;
    int run = 0;
    for (auto _ : state) {
        Run own;
        Run caller;
        for (const bool program : {true, false}) {
            // The window is set up as the side that runs next would leave it.
            app.run_work = program ? LongWorkRunner(run_long_work) : LongWorkRunner(run_blocked);
            operation.prepare(app, run++);
            const Run timed =
                click_and_time(app, operation.button, program ? operation.button : nullptr);
            (program ? own : caller) = timed;
            close_previews();
        }
        state.SetIterationTime(own.seconds);
        ratios.push_back(own.seconds / caller.seconds);
        gaps.push_back(own.longest_gap_ms);
        own_seconds += own.seconds;
        caller_seconds += caller.seconds;
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(gaps.begin(), gaps.end());
    // Each run's longest gap: the longest of all runs, and their median and
    // shortest, which tell a rare stall from a steady one.
    state.counters["gap_max_ms"] = gaps.back();
    state.counters["gap_median_ms"] = gaps[gaps.size() / 2];
    state.counters["gap_min_ms"] = gaps.front();
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
    state.counters["threaded_s"] = own_seconds / static_cast<double>(ratios.size());
    state.counters["baseline_s"] = caller_seconds / static_cast<double>(ratios.size());
}

void no_preparation(App&, int) {}

// Specific Match with a text that every stem holds: the scan narrows the
// listing by it.
void match_every_file(App& app, int)
{
    if (app.match.get() != "_") {
        app.match.set("_");
    }
}

// Alternates the direction, so that every run renames all the files.
void rename_all(App& app, int run)
{
    app.match.set(run % 2 == 0 ? "_" : "-");
    app.match_replacement.set(run % 2 == 0 ? "-" : "_");
    app.scan();
}

// The start after a batch of all the files that a crash cut short half-way:
//   A: the window's recovery, from its call until it asks about the batch
//      (answered Cancel, so the record stays for the next run), with the
//      longest gap between the GUI thread's ticks until then;
//   B: the same record found and the disk read back on the calling thread,
//      with no window: the work the question waits for.
// The record names the first half of the files as their new names and the
// second half as their old ones, so that the disk reads as a batch stopped
// half-way without renaming anything.
void recovery(benchmark::State& state)
{
    const std::string root = tree();
    const std::string state_folder = bench_root() + "/recovery-state";
    fs::remove_all(state_folder);
    fs::create_directories(state_folder);
    JournalRecord record{1, FILES, root, {}};
    record.changes.reserve(FILES);
    for (long i = 0; i < FILES; ++i) {
        const std::string folder = folder_of_file(root, i) + "/";
        const std::string name = file_name(i);
        record.changes.push_back(
            i < FILES / 2 ? Change{FilePath(folder + "was-" + name), FilePath(folder + name)}
                          : Change{FilePath(folder + name), FilePath(folder + "will-" + name)});
    }
    std::ofstream(state_folder + "/batch-00000000000000000001-1.journal", std::ios::binary)
        << encode_journal(record);
    record = {};

    App app;
    app.record_folder = [state_folder] { return state_folder; };
    QElapsedTimer clock;
    double asked_after = 0;
    app.dialogs.ask_or_cancel = [&](QWidget*, const QString&) {
        asked_after = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        return App::Dialogs::Answer::Cancel;
    };
    app.dialogs.message = [&state](QWidget*, App::MessageKind, const QString& text) {
        state.SkipWithError(text.toStdString().c_str());
    };
    app.show();

    std::vector<double> ratios;
    std::vector<double> gaps;
    double window_seconds = 0;
    double alone_seconds = 0;
    for (auto _ : state) {
        const Run own = time_on_window(
            [&] {
                clock.start();
                app.recover_unfinished();
            },
            "recovery");
        QElapsedTimer alone;
        alone.start();
        {
            SystemFileSystem fs;
            FoundRecords found = find_unfinished(state_folder, fs);
            if (found.unfinished.size() != 1) {
                state.SkipWithError("the record was not found");
                return;
            }
            benchmark::DoNotOptimize(read_back(found.unfinished[0].record, fs).renamed);
        }
        const double alone_s = static_cast<double>(alone.nsecsElapsed()) / 1e9;
        state.SetIterationTime(asked_after);
        ratios.push_back(asked_after / alone_s);
        gaps.push_back(own.longest_gap_ms);
        window_seconds += asked_after;
        alone_seconds += alone_s;
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(gaps.begin(), gaps.end());
    state.counters["gap_max_ms"] = gaps.back();
    state.counters["gap_median_ms"] = gaps[gaps.size() / 2];
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
    state.counters["question_s"] = window_seconds / static_cast<double>(ratios.size());
    state.counters["read_back_s"] = alone_seconds / static_cast<double>(ratios.size());
}

BENCHMARK(recovery)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_work, scan, Operation{"SCAN", no_preparation})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_work, scan_matching, Operation{"SCAN", match_every_file})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_work, preview, Operation{"PREVIEW RENAMES", no_preparation})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_work, apply, Operation{"APPLY RENAMES", rename_all})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
