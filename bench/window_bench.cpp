// What the user waits for in the main window, from the click or key until
// the list is painted, on generated trees (bench_tree.hpp), each side by side
// with its baseline in one loop: one warm-up of each, then A, B, A, B, ...
// Every benchmark reports the median ratio A/B over the pairs and the range
// of the pair ratios, which is the machine's noise.
//
//   keystroke in "Filename contains:" / "Replace with:"  vs a bare QListView
//       over the same rows: model reset, select all, paint
//   arrow step of a spin box (two refreshes)                vs the bare view
//   SCAN until painted, flat and nested   vs `find DIR -type f | LC_ALL=C sort`
//   SCAN until painted and until idle again, flat and nested, with one
//       other core busy                                  vs the same find | sort
//   SCAN with subfolders until painted on a volume that waits at every
//       listing (a FUSE pass-through), a wide tree and a chain of folders
//                                 vs the sum of the waits, one after the other
//   PREVIEW RENAMES until its window is painted             vs the bare view
//   memory: RSS per listed file after ten rescans, and per preview row
//   APPLY RENAMES of 100,000 files on tmpfs and disk, rescan timed apart,
//                 vs a bare loop of lstat + renameat2(RENAME_NOREPLACE)
//   the name rule as preview and apply call it          vs the core rules
//   APPLY RENAMES of 5,000 files on a volume that waits 1 ms at each lookup,
//                 flat and nested, until the question  vs one wait per name
//
// QUORVANE_BENCH_PAIRS sets the number of pairs (default 5).

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_tree.hpp"
#ifdef QUORVANE_PASS_THROUGH_FS
#include "fuse_volume.hpp"
#endif
#include "gui/app.hpp"
#include "gui/application.hpp"
#include "gui/style.hpp"
#include "mapped_blocks.hpp"
#include "paint_watch.hpp"

namespace quorvane {
namespace {

using bench::Hidden;
using bench::Shape;
using Clock = std::chrono::steady_clock;

int pair_count()
{
    const char* pairs = std::getenv("QUORVANE_BENCH_PAIRS");
    return pairs != nullptr ? std::max(1, std::atoi(pairs)) : 5;
}

double time_ms(const std::function<void()>& action)
{
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One side of a comparison: an untimed preparation and the timed action.
// `measured`, when set, gives the time of the last action where only part
// of it counts.
struct Side {
    Side(std::function<void()> prepare, std::function<void()> act,
         std::function<double()> measured = {})
        : prepare(std::move(prepare)), act(std::move(act)), measured(std::move(measured))
    {
    }
    std::function<void()> prepare;
    std::function<void()> act;
    std::function<double()> measured;
};

// Runs the two sides interleaved and reports the figures as counters.
void compare(benchmark::State& state, const Side& a, const Side& b)
{
    const auto run = [](const Side& side) {
        side.prepare();
        const double ms = time_ms(side.act);
        return side.measured ? side.measured() : ms;
    };
    run(a);
    run(b);
    std::vector<double> a_ms;
    std::vector<double> b_ms;
    std::vector<double> ratios;
    for (int pair = 0; pair < pair_count(); ++pair) {
        a_ms.push_back(run(a));
        b_ms.push_back(run(b));
        ratios.push_back(a_ms.back() / b_ms.back());
    }
    state.counters["ms"] = median(a_ms);
    state.counters["base_ms"] = median(b_ms);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_lo"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_hi"] = *std::max_element(ratios.begin(), ratios.end());
}

// Bytes the allocator has handed out and not had back, mapped blocks
// included, and the blocks of text mapped apart from it: what the program
// holds, apart from what the allocator keeps.
std::size_t heap_in_use()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd + bench::mapped_block_bytes();
}

std::size_t resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The highest resident size since the last reset_peak_resident (VmHWM).
std::size_t peak_resident_bytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The main window, shown, with its controls at hand.
struct Window {
    Window()
    {
        app.show();
        QApplication::processEvents();
        list_paints = std::make_unique<PaintWatch>(app.listbox->viewport());
    }

    QWidget* control(const QString& accessible_name)
    {
        for (QWidget* widget : app.findChildren<QWidget*>()) {
            if (widget->accessibleName() == accessible_name) {
                return widget;
            }
        }
        std::abort();
    }
    QAbstractButton* button(const QString& text)
    {
        for (QAbstractButton* button : app.findChildren<QAbstractButton*>()) {
            if (button->text() == text) {
                return button;
            }
        }
        std::abort();
    }
    void click(const QString& text) { QTest::mouseClick(button(text), Qt::LeftButton); }
    void type_into(const QString& name, const QString& text)
    {
        QTest::keyClicks(control(name), text);
    }
    void clear(const QString& name)
    {
        QTest::keyClick(control(name), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(control(name), Qt::Key_Backspace);
    }
    void scan(const std::string& folder, bool recursive)
    {
        clear("Folder:");
        type_into("Folder:", QString::fromStdString(folder));
        auto* subfolders = static_cast<QAbstractButton*>(button("Include subfolders"));
        if (subfolders->isChecked() != recursive) {
            subfolders->setChecked(recursive);
            app.include_subfolders.set(recursive);
        }
        list_paints->until_painted([&] { click("SCAN"); });
    }
    // The texts of every row, as the list shows them.
    QStringList rows() const
    {
        QStringList out;
        const QAbstractItemModel* model = app.listbox->model();
        out.reserve(model->rowCount());
        for (int row = 0; row < model->rowCount(); ++row) {
            out << model->index(row, 0).data().toString();
        }
        return out;
    }

    App app;
    std::unique_ptr<PaintWatch> list_paints;
};

// The baseline: a bare QListView of the same size and font as the file list,
// over a plain string model of the same rows.
struct BareView {
    explicit BareView(const Window& window)
    {
        view.setFont(list_font());
        view.setUniformItemSizes(true);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setModel(&model);
        view.resize(window.app.listbox->size());
        view.show();
        QApplication::processEvents();
        paints = std::make_unique<PaintWatch>(view.viewport());
    }
    // Model reset, select all, paint.
    Side side(const QStringList& rows)
    {
        return {[] {},
                [this, rows] {
                    paints->until_painted([&] {
                        model.setStringList(rows);
                        view.selectAll();
                    });
                }};
    }

    QStringListModel model;
    QListView view;
    std::unique_ptr<PaintWatch> paints;
};

// A keystroke in "Replace with:" while a match text is set: the list keeps
// its rows, which are rebuilt and painted. Over names with hidden
// characters, the rows on screen draw their marks apart; the bare view
// draws the same texts plainly.
void replace_keystroke_over(benchmark::State& state, Hidden hidden)
{
    Window window;
    window.type_into("Filename contains:", "e");
    window.scan(bench::tree(static_cast<std::uint64_t>(state.range(0)), Shape::Flat, hidden),
                false);
    BareView bare(window);
    const QStringList rows = window.rows();
    const Side keystroke{[] {},
                         [&] {
                             window.list_paints->until_painted(
                                 [&] { QTest::keyClick(window.control("Replace with:"), 'x'); });
                         }};
    for (auto _ : state) {
        compare(state, keystroke, bare.side(rows));
    }
    state.counters["rows"] = rows.size();
}

void replace_keystroke(benchmark::State& state) { replace_keystroke_over(state, Hidden::None); }

// The first keystroke in "Filename contains:" over the whole listing: every
// file is tested and the list narrows. The listing is scanned again, untimed,
// before each keystroke.
void match_keystroke(benchmark::State& state)
{
    Window window;
    const std::string folder = bench::tree(static_cast<std::uint64_t>(state.range(0)), Shape::Flat);
    window.scan(folder, false);
    BareView bare(window);
    const Side keystroke{[&] {
                             window.clear("Filename contains:");
                             window.scan(folder, false);
                         },
                         [&] {
                             window.list_paints->until_painted([&] {
                                 QTest::keyClick(window.control("Filename contains:"), 'e');
                             });
                         }};
    keystroke.prepare();
    keystroke.act();
    const QStringList rows = window.rows();
    for (auto _ : state) {
        compare(state, keystroke, bare.side(rows));
    }
    state.counters["rows"] = rows.size();
}

// One arrow step of the "Mid chars" spin box under Prefix / Mid / Suffix:
// two refreshes of the whole listing.
void spin_step(benchmark::State& state)
{
    Window window;
    window.click("Prefix / Mid / Suffix");
    window.scan(bench::tree(static_cast<std::uint64_t>(state.range(0)), Shape::Flat), false);
    BareView bare(window);
    const QStringList rows = window.rows();
    const Side step{[] {},
                    [&] {
                        window.list_paints->until_painted(
                            [&] { QTest::keyClick(window.control("Mid chars"), Qt::Key_Up); });
                    }};
    for (auto _ : state) {
        compare(state, step, bare.side(rows));
    }
    state.counters["rows"] = rows.size();
}

// SCAN until the list is painted, against find | sort on the same tree.
void scan(benchmark::State& state, Shape shape)
{
    Window window;
    const std::string folder = bench::tree(static_cast<std::uint64_t>(state.range(0)), shape);
    const bool recursive = shape == Shape::Nested;
    window.scan(folder, recursive);
    const Side scan_side{[] {},
                         [&] { window.list_paints->until_painted([&] { window.click("SCAN"); }); }};
    const std::string command = "find '" + folder + "' -type f | LC_ALL=C sort > /dev/null";
    const Side find_sort{[] {},
                         [&] {
                             if (std::system(command.c_str()) != 0) {
                                 std::abort();
                             }
                         }};
    for (auto _ : state) {
        compare(state, scan_side, find_sort);
    }
    state.counters["rows"] = window.app.listbox->model()->rowCount();
}

// One core kept busy by a process of its own while it lives, as another
// program keeps it on a shared machine.
class BusyCore {
public:
    BusyCore() : pid_(::fork())
    {
        if (pid_ == 0) {
            volatile std::uint64_t spins = 0;
            for (;;) {
                spins = spins + 1;
            }
        }
        if (pid_ < 0) {
            std::abort();
        }
    }
    ~BusyCore()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    pid_t pid_;
};

double process_cpu_ms()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs the event loop, sleeping between events, until the process (every
// thread of it) is idle: 300 ms pass in which it uses less than half a core.
// Gives when that span began, which is when the work ended.
Clock::time_point until_idle()
{
    constexpr double SPAN_MS = 300;
    struct Sample {
        Clock::time_point at;
        double cpu_ms;
    };
    std::vector<Sample> samples{{Clock::now(), process_cpu_ms()}};
    std::size_t first = 0;
    for (;;) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
        const Sample now{Clock::now(), process_cpu_ms()};
        samples.push_back(now);
        while (std::chrono::duration<double, std::milli>(now.at - samples[first].at).count() >=
               SPAN_MS) {
            const double span =
                std::chrono::duration<double, std::milli>(now.at - samples[first].at).count();
            if (now.cpu_ms - samples[first].cpu_ms < span / 2) {
                return samples[first].at;
            }
            ++first;
        }
    }
}

// SCAN until painted and until the program is idle again (the work left
// after the paint: freeing the replaced list, giving back the heap's free
// pages, laying out the rest of the rows), with one other core busy, against
// find | sort run beside the same busy core.
void scan_until_idle(benchmark::State& state, Shape shape)
{
    Window window;
    const std::string folder = bench::tree(static_cast<std::uint64_t>(state.range(0)), shape);
    const bool recursive = shape == Shape::Nested;
    window.scan(folder, recursive);
    until_idle();
    const std::string command = "find '" + folder + "' -type f | LC_ALL=C sort > /dev/null";
    const BusyCore busy;
    std::vector<double> painted;
    std::vector<double> idle;
    std::vector<double> base;
    const auto run_pair = [&] {
        const Clock::time_point clicked = Clock::now();
        window.list_paints->until_painted([&] { window.click("SCAN"); });
        const Clock::time_point shown = Clock::now();
        const Clock::time_point ended = until_idle();
        painted.push_back(std::chrono::duration<double, std::milli>(shown - clicked).count());
        idle.push_back(
            std::chrono::duration<double, std::milli>(std::max(ended, shown) - clicked).count());
        base.push_back(time_ms([&] {
            if (std::system(command.c_str()) != 0) {
                std::abort();
            }
        }));
    };
    for (auto _ : state) {
        run_pair();
        painted.clear();
        idle.clear();
        base.clear();
        for (int pair = 0; pair < pair_count(); ++pair) {
            run_pair();
        }
    }
    std::vector<double> painted_ratios;
    std::vector<double> idle_ratios;
    for (std::size_t i = 0; i < base.size(); ++i) {
        painted_ratios.push_back(painted[i] / base[i]);
        idle_ratios.push_back(idle[i] / base[i]);
    }
    const auto [painted_lo, painted_hi] =
        std::minmax_element(painted_ratios.begin(), painted_ratios.end());
    const auto [idle_lo, idle_hi] = std::minmax_element(idle_ratios.begin(), idle_ratios.end());
    state.counters["base_ms"] = median(base);
    state.counters["painted_ms"] = median(painted);
    state.counters["idle_ms"] = median(idle);
    state.counters["painted_ratio"] = median(painted_ratios);
    state.counters["painted_lo"] = *painted_lo;
    state.counters["painted_hi"] = *painted_hi;
    state.counters["idle_ratio"] = median(idle_ratios);
    state.counters["idle_lo"] = *idle_lo;
    state.counters["idle_hi"] = *idle_hi;
}

#ifdef QUORVANE_PASS_THROUGH_FS
enum class Tree { Wide, Chain };

// SCAN with subfolders until the list is painted, of a tree seen through a
// FUSE pass-through that waits `state.range(0)` ms before each listing, as a
// network share or a slow USB stick does. The baseline is computed: every
// listing's wait, one after the other, which is what a walk of one folder
// at a time would take at the least.
void scan_with_latency(benchmark::State& state, Tree shape)
{
    const std::chrono::milliseconds wait{state.range(0)};
    const std::string backing =
        shape == Tree::Wide ? bench::wide_tree(10) : bench::chain_tree(50, 10);
    const testing::FuseVolume volume{testing::FuseVolume::WithLatency{backing, wait}};
    if (!volume.mounted()) {
        state.SkipWithError(volume.why_not().c_str());
        return;
    }
    // The folders that are listed: every folder of the tree, the top one
    // included.
    std::uint64_t folders = 1;
    for (auto it = std::filesystem::recursive_directory_iterator(backing);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        folders += it->is_directory() ? 1 : 0;
    }
    Window window;
    window.scan(volume.path(), true);
    const Side scan_side{[] {},
                         [&] { window.list_paints->until_painted([&] { window.click("SCAN"); }); }};
    const double waits_ms = static_cast<double>(folders * static_cast<std::uint64_t>(wait.count()));
    const Side waits{[] {}, [] {}, [waits_ms] { return waits_ms; }};
    for (auto _ : state) {
        compare(state, scan_side, waits);
    }
    state.counters["rows"] = window.app.listbox->model()->rowCount();
    state.counters["folders"] = static_cast<double>(folders);
}
#endif

// PREVIEW RENAMES of every listed file until the preview's list is painted;
// the window is closed, untimed, after each. Also the memory a preview holds
// per row while open, and what stays after it closed.
void preview_over(benchmark::State& state, Hidden hidden)
{
    Window window;
    window.click("Prefix / Mid / Suffix");
    window.clear("New name format:");
    window.type_into("New name format:", "{PREFIX}{SEQUENCE}");
    QTest::keyClick(window.control("Prefix chars"), Qt::Key_Up);
    QTest::keyClick(window.control("Prefix chars"), Qt::Key_Up);
    window.scan(bench::tree(static_cast<std::uint64_t>(state.range(0)), Shape::Flat, hidden),
                false);
    BareView bare(window);
    const QStringList rows = window.rows();
    const auto preview_window = [&]() -> QWidget* {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == "Rename Preview" && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    };
    const Side open_preview{[&] {
                                if (QWidget* open = preview_window()) {
                                    open->close();
                                    QApplication::processEvents();
                                }
                            },
                            [&] {
                                window.click("PREVIEW RENAMES");
                                // The window is new, so wait for its list's first paint.
                                auto* list = preview_window()->findChild<QListView*>();
                                PaintWatch paints(list->viewport());
                                paints.until_painted([] {});
                            }};
    for (auto _ : state) {
        compare(state, open_preview, bare.side(rows));
    }
    open_preview.prepare();
    const std::size_t rss_before = resident_bytes();
    const std::size_t heap_before = heap_in_use();
    open_preview.act();
    const std::size_t rss_open = resident_bytes();
    const std::size_t heap_open = heap_in_use();
    open_preview.prepare();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    const std::size_t heap_closed = heap_in_use();
    const auto per_row = [&](std::size_t after, std::size_t before) {
        return (static_cast<double>(after) - static_cast<double>(before)) / rows.size();
    };
    state.counters["rows"] = rows.size();
    state.counters["heap_per_row_open"] = per_row(heap_open, heap_before);
    state.counters["heap_per_row_closed"] = per_row(heap_closed, heap_before);
    state.counters["rss_per_row_open"] = per_row(rss_open, rss_before);
}

void preview(benchmark::State& state) { preview_over(state, Hidden::None); }

// Resident memory per listed file after the first and after ten scans of
// the nested tree, over the window before its first scan: path texts,
// working list, rows, the allocator's retention, everything; the peak
// during the scans (VmHWM), and the heap in use for comparison. path_bytes
// is the mean path length. Run it in a process of its own
// (--benchmark_filter=memory), since what other benchmarks leave would blur
// it.
void memory(benchmark::State& state)
{
    Window window;
    const std::string folder =
        bench::tree(static_cast<std::uint64_t>(state.range(0)), Shape::Nested);
    const std::size_t before = resident_bytes();
    const std::size_t heap_before = heap_in_use();
    reset_peak_resident();
    double first_scan = 0;
    for (auto _ : state) {
        for (int scan = 0; scan < 10; ++scan) {
            window.scan(folder, true);
            if (scan == 0) {
                first_scan = static_cast<double>(resident_bytes()) - static_cast<double>(before);
            }
        }
    }
    const std::size_t peak_delta = peak_resident_bytes() - before;
    const double files = static_cast<double>(window.app.files.size());
    double path_bytes = 0;
    const PathList& listed = window.app.files;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        path_bytes += static_cast<double>(listed.root().size() + listed.below_root(i).size());
    }
    state.counters["bytes_per_file"] = (static_cast<double>(resident_bytes()) - before) / files;
    state.counters["bytes_per_file_first_scan"] = first_scan / files;
    state.counters["heap_per_file"] = (static_cast<double>(heap_in_use()) - heap_before) / files;
    state.counters["peak_per_file"] = static_cast<double>(peak_delta) / files;
    state.counters["path_bytes"] = path_bytes / files;
    state.counters["rows"] = files;
}

enum class Medium { Tmpfs, Disk };

// APPLY RENAMES of every listed file, through the window with the question
// answered Yes: from the click to the last rename (plan, check, renames and
// the identity the batch reads of each renamed file for an undo); the
// rescan that follows is timed apart. The baseline is a bare loop of one
// lstat and one renameat2(RENAME_NOREPLACE) per file, by path. The files
// are named "Qv" and a generated name; the batch renames "Qv" to "Zw"
// (Specific Match) and the bare loop back, so the two take turns on the
// same folder.
void apply(benchmark::State& state, Medium medium)
{
    const auto count = static_cast<std::uint64_t>(state.range(0));
    const std::string folder =
        (medium == Medium::Tmpfs ? std::string("/dev/shm") : bench::bench_root()) + "/apply-" +
        std::to_string(count);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<std::string> renamed;
    std::vector<std::string> original;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string name = bench::file_name(i);
        original.push_back(folder + "/Qv" + name);
        renamed.push_back(folder + "/Zw" + name);
        const int fd = ::open(original.back().c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
    }

    // The batch's file system, noting when the last rename, or the last
    // read of a renamed file's identity, ended.
    struct TimedFileSystem final : RenameFileSystem {
        Lookup exists(const std::string& path) override { return system.exists(path); }
        std::vector<Lookup> exist_each(const std::vector<const std::string*>& paths,
                                       WorkProgress* progress) override
        {
            return system.exist_each(paths, progress);
        }
        // The check reads what each file to rename is, for the batch's
        // record, before the first rename.
        std::vector<FileIdentity> identity_each(const std::vector<const std::string*>& paths,
                                                WorkProgress* progress) override
        {
            return system.identity_each(paths, progress);
        }
        Result<std::vector<std::string>> entries(const std::string& folder) override
        {
            return system.entries(folder);
        }
        NameLimit name_limit(const std::string& folder) override
        {
            return system.name_limit(folder);
        }
        SystemError rename(const std::string& from, const std::string& to) override
        {
            const SystemError error = system.rename(from, to);
            note_end();
            return error;
        }
        SystemError change_spelling(const std::string& from, const std::string& to) override
        {
            const SystemError error = system.change_spelling(from, to);
            note_end();
            return error;
        }
        // The batch reads each renamed file's identity for the undo, after
        // its rename, possibly on a thread beside the renames: the batch
        // ends with whichever ends last.
        FileIdentity identity(const std::string& path) override
        {
            const FileIdentity read = system.identity(path);
            note_end();
            return read;
        }
        bool reads_beside_renames() const override { return system.reads_beside_renames(); }
        std::optional<FileIdentity> identity_beside(const std::string& path) override
        {
            const std::optional<FileIdentity> read = system.identity_beside(path);
            note_end();
            return read;
        }
        void note_end()
        {
            const Clock::rep now = Clock::now().time_since_epoch().count();
            Clock::rep seen = ended.load(std::memory_order_relaxed);
            while (seen < now && !ended.compare_exchange_weak(seen, now)) {
            }
        }
        explicit TimedFileSystem(std::atomic<Clock::rep>& ended) : ended(ended) {}
        SystemFileSystem system;
        // Outlives the file system, which the batch frees before its click
        // returns.
        std::atomic<Clock::rep>& ended;
    };
    Window window;
    Clock::time_point clicked;
    Clock::time_point reported;
    Clock::time_point last_rename;
    QString message;
    window.app.dialogs.ask = [](QWidget*, const QString&) { return true; };
    window.app.dialogs.message = [&](QWidget*, App::MessageKind, const QString& text) {
        reported = Clock::now();
        message = text;
    };
    std::atomic<Clock::rep> ended{0};
    window.app.open_file_system = [&]() -> std::unique_ptr<RenameFileSystem> {
        return std::make_unique<TimedFileSystem>(ended);
    };
    window.type_into("Filename contains:", "qv");
    window.type_into("Replace with:", "Zw");
    std::vector<double> rescan_ms;
    const auto ms_between = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    const Side batch{[&] { window.scan(folder, false); },
                     [&] {
                         clicked = Clock::now();
                         window.click("APPLY RENAMES");
                         last_rename = Clock::time_point(Clock::duration(ended.load()));
                         if (message != "Renamed " + QString::number(count) + " file(s).") {
                             std::abort();
                         }
                     },
                     [&] {
                         rescan_ms.push_back(ms_between(last_rename, reported));
                         return ms_between(clicked, last_rename);
                     }};
    const Side bare{[] {},
                    [&] {
                        for (std::size_t i = 0; i < renamed.size(); ++i) {
                            struct stat st;
                            if (::lstat(original[i].c_str(), &st) == 0 ||
                                ::renameat2(AT_FDCWD, renamed[i].c_str(), AT_FDCWD,
                                            original[i].c_str(), RENAME_NOREPLACE) != 0) {
                                std::abort();
                            }
                        }
                    }};
    for (auto _ : state) {
        compare(state, batch, bare);
    }
    state.counters["rescan_ms"] = median(rescan_ms);
    std::filesystem::remove_all(folder);
}

#ifdef QUORVANE_PASS_THROUGH_FS
// APPLY RENAMES of `count` files of a tree seen through the tests' FUSE
// pass-through with a wait of 1 ms at each lookup and at each opening of a
// folder for listing, as on a network share: the time from the click until
// the window asks "Rename N file(s)?" (answered No, so nothing changes),
// which is the plan, the check of the new names on the volume and the
// progress dialog around them. The baseline is computed, not run: one wait
// per new name, what the check took with its lookups one after another.
// Every "_" in a stem becomes "-" (about 96 % of the stems hold one), so every
// new name is free and looked up; the baseline counts those names.
void apply_check_with_latency(benchmark::State& state, Shape shape)
{
    const auto count = static_cast<std::uint64_t>(state.range(0));
    constexpr std::chrono::milliseconds WAIT{1};
    const testing::FuseVolume volume{
        testing::FuseVolume::WithLatency{bench::tree(count, shape), WAIT, WAIT}};
    if (!volume.mounted()) {
        state.SkipWithError(volume.why_not().c_str());
        return;
    }
    Window window;
    window.scan(volume.path(), shape == Shape::Nested);
    if (window.app.files.size() != count) {
        std::abort();
    }
    window.type_into("Filename contains:", "_");
    window.type_into("Replace with:", "-");
    Clock::time_point clicked;
    Clock::time_point asked;
    QString question;
    window.app.dialogs.ask = [&](QWidget*, const QString& text) {
        asked = Clock::now();
        question = text;
        return false;
    };
    window.app.dialogs.message = [](QWidget*, App::MessageKind, const QString&) { std::abort(); };
    // The names whose stem holds "_": a name like "IMG.photo_12" has none.
    std::size_t renamed = 0;
    const Side check{
        [] {},
        [&] {
            question.clear();
            clicked = Clock::now();
            window.click("APPLY RENAMES");
            const QString number = question.section(' ', 1, 1);
            renamed = number.toULongLong();
            if (question != "Rename " + number + " file(s)?" || renamed < count * 9 / 10) {
                std::abort();
            }
        },
        [&] { return std::chrono::duration<double, std::milli>(asked - clicked).count(); }};
    const Side waits{
        [] {}, [] {},
        [&] { return static_cast<double>(renamed) * static_cast<double>(WAIT.count()); }};
    for (auto _ : state) {
        compare(state, check, waits);
    }
}
#endif

// The name rule as the preview and the batch call it (settings read once,
// then one call per file) against the core rules alone on the same names,
// under Specific Match and under Prefix / Mid / Suffix.
void name_rule(benchmark::State& state, bool parts)
{
    Window window;
    if (parts) {
        window.click("Prefix / Mid / Suffix");
        window.clear("New name format:");
        window.type_into("New name format:", "{PREFIX}-{MID}-{SEQUENCE}");
        QTest::keyClick(window.control("Prefix chars"), Qt::Key_Up);
        QTest::keyClick(window.control("Mid chars"), Qt::Key_Up);
    } else {
        window.type_into("Filename contains:", "o");
        window.type_into("Replace with:", "0");
    }
    std::vector<FilePath> files;
    for (std::uint64_t i = 0; i < 200'000; ++i) {
        files.emplace_back("/folder/" + bench::file_name(i));
    }
    const PartCounts counts{1, 1, 1, 0};
    const Text pattern = U"{PREFIX}-{MID}-{SEQUENCE}";
    std::size_t sink = 0;
    const Side app_rule{[] {},
                        [&] {
                            const Result<NameRule> rule = window.app._name_rule();
                            std::uint64_t sequence = 0;
                            for (const FilePath& file : files) {
                                sink += (*rule)(file.name(), ++sequence)->size();
                            }
                        }};
    // The core's Prefix / Mid / Suffix rule is prepared once, as the
    // window's is, so that the figure is the cost of the window's way of
    // calling it.
    const Side core_rule{[] {},
                         [&] {
                             const PartsRule parts_rule(counts, pattern);
                             std::uint64_t sequence = 0;
                             for (const FilePath& file : files) {
                                 const Text name = decode_name(file.name());
                                 sink += parts ? parts_rule.new_name(name, ++sequence).size()
                                               : match_new_name(name, U"o", U"0").size();
                             }
                         }};
    for (auto _ : state) {
        compare(state, app_rule, core_rule);
    }
    benchmark::DoNotOptimize(sink);
}

constexpr auto MS = benchmark::kMillisecond;
BENCHMARK_CAPTURE(apply, tmpfs, Medium::Tmpfs)->Arg(100'000)->Iterations(1)->Unit(MS);
BENCHMARK_CAPTURE(apply, disk, Medium::Disk)->Arg(100'000)->Iterations(1)->Unit(MS);
#ifdef QUORVANE_PASS_THROUGH_FS
BENCHMARK_CAPTURE(apply_check_with_latency, flat, Shape::Flat)->Arg(5'000)->Iterations(1)->Unit(MS);
BENCHMARK_CAPTURE(apply_check_with_latency, nested, Shape::Nested)
    ->Arg(5'000)
    ->Iterations(1)
    ->Unit(MS);
#endif
BENCHMARK_CAPTURE(name_rule, match, false)->Iterations(1)->Unit(MS);
BENCHMARK_CAPTURE(name_rule, parts, true)->Iterations(1)->Unit(MS);
BENCHMARK(replace_keystroke)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(MS);
BENCHMARK_CAPTURE(replace_keystroke_over, hidden_characters, Hidden::EveryOther)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(MS);
BENCHMARK(match_keystroke)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(MS);
BENCHMARK(spin_step)->Arg(1'000'000)->Iterations(1)->Unit(MS);
BENCHMARK_CAPTURE(scan, flat, Shape::Flat)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(MS);
BENCHMARK_CAPTURE(scan, nested, Shape::Nested)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(MS);
BENCHMARK_CAPTURE(scan_until_idle, flat, Shape::Flat)->Arg(1'000'000)->Iterations(1)->Unit(MS);
BENCHMARK_CAPTURE(scan_until_idle, nested, Shape::Nested)->Arg(1'000'000)->Iterations(1)->Unit(MS);
#ifdef QUORVANE_PASS_THROUGH_FS
BENCHMARK_CAPTURE(scan_with_latency, wide, Tree::Wide)->Arg(5)->Iterations(1)->Unit(MS);
BENCHMARK_CAPTURE(scan_with_latency, chain, Tree::Chain)->Arg(150)->Iterations(1)->Unit(MS);
#endif
BENCHMARK(preview)->Arg(1'000'000)->Iterations(1)->Unit(MS);
BENCHMARK_CAPTURE(preview_over, hidden_characters, Hidden::EveryOther)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(MS);
BENCHMARK(memory)->Arg(1'000'000)->Iterations(1)->Unit(MS);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    quorvane::Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
