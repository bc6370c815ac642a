// Long work through the main window: the progress dialog, Stop in each
// phase, and closing the window while work runs. The work is made long by
// a pacer that holds it at a chosen step until the test releases it or the
// user stops it. The work runs on the threads and counts its steps in the
// batches that it does for the user, so where several threads count, or a
// thread counts many steps at once, the tests wait for at least the steps
// they chose.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include "answered_window.hpp"
#include "crashed_batch.hpp"
#include "gui/application.hpp"
#include "process_counts.hpp"
#include "temp_dir.hpp"
#ifndef _WIN32
#include "thread_start_fault.hpp"
#endif
#include "waiting.hpp"
#include "window_controls.hpp"

namespace quorvane {
namespace {

using testing::after_renames;
using testing::Disk;
using testing::find_button;
using testing::Kind;
using testing::make_entries;
using testing::on_disk;
using testing::TempDir;
using testing::Window;

// Holds long work from the `at`-th time it counts steps (counted over every
// piece of work it paces) until released or stopped: the thread that counts
// then, and every thread that counts after it. Work that one thread counts
// step by step (the listing of a folder, the renames) is held at exactly its
// `at`-th step; threads that count at once may have counted a few more by
// the time each is held. Once stopped, it lets every later step pass.
class Gate {
public:
    explicit Gate(int at) : at_(at) {}

    WorkProgress::Pacer pacer()
    {
        return [this](const WorkProgress& progress) { hold(progress); };
    }

    // Whether the work has come to the step and is held there.
    bool reached() const { return reached_.load(); }

    // The steps done of the held piece of work; 0 until it is held.
    std::uint64_t done() const
    {
        const WorkProgress* held = held_.load();
        return held != nullptr ? held->done() : 0;
    }

    void release()
    {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    void hold(const WorkProgress& progress)
    {
        if (++steps_ < at_) {
            return;
        }
        held_.store(&progress);
        reached_.store(true);
        std::unique_lock lock(mutex_);
        // The stop is a flag without a notification, so it is looked at
        // every few milliseconds.
        while (!open_ && !progress.stop_requested()) {
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        }
        // Stopped, the work goes on freely from here, as the rescan after a
        // stopped batch.
        open_ = true;
    }

    const int at_;
    std::atomic<int> steps_{0};
    std::atomic<bool> reached_{false};
    std::atomic<const WorkProgress*> held_{nullptr};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// The progress dialog while it shows.
QDialog* progress_dialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible() &&
            dialog->findChild<QLabel*>("progress_line") != nullptr) {
            return dialog;
        }
    }
    return nullptr;
}

QString progress_text(QDialog* dialog)
{
    return dialog->findChild<QLabel*>("progress_line")->text();
}

// The progress line of held work, given the steps it has done.
using Line = std::function<QString(std::uint64_t done)>;

// "Renaming… 2 of 4": `total` as the dialog writes it.
Line line_of(const QString& what, const QString& total)
{
    return [what, total](std::uint64_t done) {
        return QString("%1 %2 of %3").arg(what).arg(done).arg(total);
    };
}

// A line without a count.
Line fixed_line(const QString& text)
{
    return [text](std::uint64_t) { return text; };
}

// What the dialog showed once its line told the steps the held work had
// done.
struct DialogSeen {
    std::uint64_t done = 0;
    QString title;
    int bar_maximum = -1;
    int bar_value = -1;
    bool main_window_took_a_click = true;
    bool busy_cursor = false;
};

// Whether the threads of the process come down to `count`. A joined thread
// can stay listed for a moment after it has ended.
bool threads_end_at(std::size_t count)
{
    return testing::wait_until([count] { return testing::thread_count() == count; },
                               "the work's threads to end");
}

// Whether a click on SELECT NONE reaches the main window.
bool takes_a_click(Window& window)
{
    QSignalSpy clicked(find_button<QPushButton>(window.app, "SELECT NONE"),
                       &QAbstractButton::clicked);
    window.click("SELECT NONE");
    return clicked.count() > 0;
}

class LongWorkTest : public ::testing::Test {
protected:
    // Runs `start`, which returns when the work has ended. When the
    // progress dialog shows, waits until its line reads `line` of the steps
    // the held work has done, notes what it shows, then presses Stop or
    // releases the gate.
    enum class Then { Stop, Release };
    // `while_held` runs on the GUI thread while the work is held.
    DialogSeen run(const std::function<void()>& start, const QString& line, Then then,
                   const std::function<void()>& while_held = {})
    {
        return run(start, fixed_line(line), then, while_held);
    }
    DialogSeen run(const std::function<void()>& start, const Line& line, Then then,
                   const std::function<void()>& while_held = {})
    {
        DialogSeen seen;
        bool appeared = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The dialog of the held work: one of work before it (the
            // renames before a rescan, whose record may take a while to
            // write) has gone by then.
            QDialog* dialog = gate->reached() ? progress_dialog() : nullptr;
            if (dialog == nullptr) {
                return;
            }
            poll.stop();
            appeared = true;
            // The line and the bar are read together, before any other
            // event: a thread not yet held may still count a step, which
            // the dialog shows at its next update.
            testing::wait_until(
                [&] {
                    seen.done = gate->done();
                    return progress_text(dialog) == line(seen.done);
                },
                "the progress line " + line(gate->done()).toStdString() + ", showing " +
                    progress_text(dialog).toStdString());
            const auto* bar = dialog->findChild<QProgressBar*>();
            seen.title = dialog->windowTitle();
            seen.bar_maximum = bar->maximum();
            seen.bar_value = bar->value();
            seen.main_window_took_a_click = takes_a_click(window);
            seen.busy_cursor = QApplication::overrideCursor() != nullptr &&
                               QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            if (while_held) {
                while_held();
            }
            if (then == Then::Stop) {
                auto* stop = dialog->findChild<QPushButton*>();
                EXPECT_EQ(stop->text(), "Stop");
                QTest::mouseClick(stop, Qt::LeftButton);
            } else {
                gate->release();
            }
        });
        poll.start();
        start();
        poll.stop();
        EXPECT_TRUE(appeared);
        // Nothing of the work is left: no dialog, no cursor, no thread.
        EXPECT_EQ(progress_dialog(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(threads_end_at(threads_before));
        EXPECT_EQ(testing::descriptor_count(), descriptors_before);
        return seen;
    }

    // Paces every long work of the window from here on.
    void hold_at(int step)
    {
        gate = std::make_unique<Gate>(step);
        window.app.pace_work = gate->pacer();
    }

    void SetUp() override
    {
        make_entries(dir, {"a1.txt", "a2.txt", "a3.txt", "a4.txt"});
        window.scan_folder(dir.path());
        threads_before = testing::thread_count();
        descriptors_before = testing::descriptor_count();
    }

    TempDir dir;
    Window window;
    std::unique_ptr<Gate> gate;
    std::size_t threads_before = 0;
    std::optional<std::size_t> descriptors_before;
};

TEST_F(LongWorkTest, AStoppedScanChangesNothingAndAReleasedOneListsTheFolder)
{
    make_entries(dir, {"a5.txt", "a6.txt"});
    window.click_row(1);
    const QStringList rows = window.rows();
    hold_at(3);

    const DialogSeen seen = run([&] { window.click("SCAN"); }, "Scanning… 3 files", Then::Stop);
    EXPECT_EQ(seen.title, "Quorvane");
    EXPECT_FALSE(seen.main_window_took_a_click);
    EXPECT_EQ(seen.bar_maximum, 0);  // a busy bar: the total is unknown
    EXPECT_TRUE(seen.busy_cursor);
    EXPECT_EQ(window.rows(), rows);
    EXPECT_EQ(window.selected_rows(), std::vector<int>{1});
    EXPECT_EQ(window.status_line(), "4 matching file(s)");
    EXPECT_TRUE(window.shown.empty());

    hold_at(3);
    run([&] { window.click("SCAN"); }, "Scanning… 3 files", Then::Release);
    EXPECT_EQ(window.rows().size(), 6);
    EXPECT_EQ(window.status_line(), "6 matching file(s)");
}

// The preview counts the names it copies in batches: enough files that the
// first batch leaves the work part-way.
TEST_F(LongWorkTest, AStoppedPreviewOpensNoWindow)
{
    std::vector<std::string> more;
    for (int i = 5; i <= 1000; ++i) {
        more.push_back("a" + std::to_string(i) + ".txt");
    }
    make_entries(dir, more);
    window.click("SCAN");
    ASSERT_EQ(window.rows().size(), 1000);
    window.click("Prefix / Mid / Suffix");
    hold_at(1);
    const Line preparing = line_of("Preparing the preview…", "1,000");
    const DialogSeen seen = run([&] { window.click("PREVIEW RENAMES"); }, preparing, Then::Stop);
    EXPECT_GT(seen.done, 0u);
    EXPECT_LT(seen.done, 1000u);
    EXPECT_EQ(seen.bar_maximum, 1000);
    EXPECT_EQ(seen.bar_value, static_cast<int>(seen.done));  // a thousandth a name
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(widget->isVisible() && widget->windowTitle() == "Rename Preview");
    }
    EXPECT_TRUE(window.shown.empty());

    hold_at(1);
    run([&] { window.click("PREVIEW RENAMES"); }, preparing, Then::Release);
    int previews = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        previews += widget->isVisible() && widget->windowTitle() == "Rename Preview";
    }
    EXPECT_EQ(previews, 1);
}

// PREVIEW and APPLY's check read the list in place while their work runs;
// a change to it meanwhile (here a new match text, which narrows the list)
// is refused rather than racing with the work.
TEST_F(LongWorkTest, TheListCannotChangeWhileWorkReadsIt)
{
    const std::vector<std::string> listed = testing::natives(window.app.files.to_vector());
    const auto try_to_narrow = [&] {
        EXPECT_THROW(window.app.match.set("a1"), std::logic_error);
        EXPECT_EQ(testing::natives(window.app.files.to_vector()), listed);
    };
    window.retype("Filename contains:", "a");
    window.retype("Replace with:", "b");
    // Four names make one batch of the preview's count.
    hold_at(1);
    run([&] { window.click("PREVIEW RENAMES"); }, "Preparing the preview… 4 of 4", Then::Stop,
        try_to_narrow);
    // The refused change left its text in the value; the list is as it was.
    window.retype("Filename contains:", "a");

    hold_at(6);
    run([&] { window.click("APPLY RENAMES"); }, line_of("Checking the new names…", "4"), Then::Stop,
        try_to_narrow);
    EXPECT_EQ(on_disk(dir.path()), after_renames({"a1.txt", "a2.txt", "a3.txt", "a4.txt"}, {}));
}

TEST_F(LongWorkTest, StopDuringTheCheckRenamesNothingAndAsksNothing)
{
    window.retype("Filename contains:", "a");
    window.retype("Replace with:", "b");
    // Four names, then the lookups of the destinations, counted as each run
    // of them ends: held after the second at least.
    hold_at(6);
    const DialogSeen seen = run([&] { window.click("APPLY RENAMES"); },
                                line_of("Checking the new names…", "4"), Then::Stop);
    EXPECT_GE(seen.done, 2u);
    EXPECT_TRUE(window.asked.isEmpty());
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(on_disk(dir.path()), after_renames({"a1.txt", "a2.txt", "a3.txt", "a4.txt"}, {}));
}

TEST_F(LongWorkTest, StopDuringTheRenamesStopsTheBatchAfterTheRenameInProgress)
{
    const std::vector<std::string> entries{"a1.txt", "a2.txt", "a3.txt", "a4.txt"};
    window.retype("Filename contains:", "a");
    window.retype("Replace with:", "b");
    // Paced from the question on: the renames alone.
    gate = std::make_unique<Gate>(2);
    window.on_question = [this] { window.app.pace_work = gate->pacer(); };

    const DialogSeen seen =
        run([&] { window.click("APPLY RENAMES"); }, "Renaming… 2 of 4", Then::Stop);
    EXPECT_EQ(seen.bar_value, 500);
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].kind, Kind::Error);
    EXPECT_EQ(window.shown[0].text, "Rename stopped after 2 file(s).\n\nStopped by the user.");
    EXPECT_EQ(on_disk(dir.path()),
              after_renames(entries, {{"b1.txt", "a1.txt"}, {"b2.txt", "a2.txt"}}));
    // Scanned again: the list holds what the folder holds now under the
    // match text, and offers no renamed file under its old name.
    EXPECT_EQ(window.rows(), (QStringList{"a3.txt", "a4.txt"}));
    EXPECT_EQ(window.status_line(), "2 matching file(s)");

    // The undo takes back what the stopped batch did; stopped itself, it
    // keeps what is left.
    window.shown.clear();
    window.app.pace_work = nullptr;
    gate = std::make_unique<Gate>(1);
    window.app.activateWindow();
    ASSERT_TRUE(testing::wait_active(&window.app));
    window.app.listbox->setFocus();
    run([&] { QTest::keyClick(window.app.listbox, Qt::Key_Z, Qt::ControlModifier); },
        "Renaming back… 1 of 2", Then::Stop);
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].text, "Undo stopped after 1 file(s).\n\nStopped by the user.");
    EXPECT_EQ(on_disk(dir.path()), after_renames(entries, {{"b1.txt", "a1.txt"}}));
    EXPECT_EQ(window.rows(), (QStringList{"a2.txt", "a3.txt", "a4.txt"}));
    EXPECT_EQ(window.status_line(), "3 matching file(s)");
}

// At start, a take-back stopped during its check takes nothing back and
// keeps the record, so the next start asks again; released, it restores
// the files and removes the record.
TEST_F(LongWorkTest, ATakeBackAtStartStoppedInItsCheckKeepsItsRecord)
{
    const std::vector<std::string> entries{"a1.txt", "a2.txt", "a3.txt", "a4.txt"};
    const std::string state = window.state_home / "quorvane";
    std::vector<Change> changes;
    for (const std::string& entry : entries) {
        changes.push_back({FilePath(dir / entry), FilePath(dir / ("b" + entry.substr(1)))});
    }
    testing::crashed_batch(state, dir.path(), changes, 2);
    const Disk two_renamed = after_renames(entries, {{"b1.txt", "a1.txt"}, {"b2.txt", "a2.txt"}});
    window.answer_or_cancel = App::Dialogs::Answer::Yes;

    // The steps of the disk read back come first, one for each entry.
    hold_at(static_cast<int>(entries.size()) + 1);
    run([&] { window.app.recover_unfinished(); }, "Checking the files…", Then::Stop);
    EXPECT_EQ(window.asked.size(), 1);
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(on_disk(dir.path()), two_renamed);
    EXPECT_EQ(testing::names_in(state).size(), 1u);

    hold_at(static_cast<int>(entries.size()) + 1);
    run([&] { window.app.recover_unfinished(); }, "Checking the files…", Then::Release);
    EXPECT_EQ(window.asked.size(), 2);
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].text, "Restored 2 file(s).");
    EXPECT_EQ(on_disk(dir.path()), after_renames(entries, {}));
    EXPECT_TRUE(testing::names_in(state).empty());
}

TEST_F(LongWorkTest, AStoppedRescanAfterABatchKeepsTheOldRowsAndReportsTheBatch)
{
    window.retype("Filename contains:", "a");
    window.retype("Replace with:", "ab");
    // Four renames, then the rescan.
    gate = std::make_unique<Gate>(6);
    window.on_question = [this] { window.app.pace_work = gate->pacer(); };
    const QStringList rows = window.rows();

    run([&] { window.click("APPLY RENAMES"); }, "Scanning… 2 files", Then::Stop);
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].text, "Renamed 4 file(s).");
    EXPECT_EQ(window.rows(), rows);
}

#ifndef _WIN32
// Where no thread can start, SCAN, PREVIEW and APPLY do their work on the
// GUI thread and end as they would otherwise. (Threads are refused by
// taking pthread_create's place, which only Linux's linker allows.)
TEST(LongWork, WhereNoThreadCanStartTheWorkRunsOnTheCallingThread)
{
    TempDir dir;
    const std::vector<std::string> entries{"a1.txt", "a2.txt", "sub/", "sub/a3.txt"};
    make_entries(dir, entries);
    Window window;
    window.app.folder.set(QString::fromStdString(dir.path()));
    window.retype("Filename contains:", "a");
    window.retype("Replace with:", "ab");
    const testing::FailingThreadStarts failing;

    window.click("Include subfolders");
    EXPECT_EQ(window.rows(), (QStringList{"a1.txt", "a2.txt", "sub/a3.txt"}));
    EXPECT_EQ(window.status_line(), "3 matching file(s)");

    window.click("PREVIEW RENAMES");
    int previews = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == "Rename Preview") {
            ++previews;
            const auto* list = widget->findChild<QAbstractItemView*>();
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->model()->rowCount(), 3);
            EXPECT_EQ(list->model()->index(2, 0).data().toString(), "a3.txt  ->  ab3.txt");
            widget->close();
        }
    }
    EXPECT_EQ(previews, 1);

    window.click("APPLY RENAMES");
    ASSERT_EQ(window.asked.size(), 1);
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].text, "Renamed 3 file(s).");
    EXPECT_EQ(on_disk(dir.path()), after_renames(entries, {{"ab1.txt", "a1.txt"},
                                                           {"ab2.txt", "a2.txt"},
                                                           {"sub/ab3.txt", "sub/a3.txt"}}));
    EXPECT_EQ(window.rows(), (QStringList{"ab1.txt", "ab2.txt", "sub/ab3.txt"}));
    EXPECT_GT(failing.refused(), 0);
    EXPECT_EQ(progress_dialog(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
#endif

// Closing the main window while a batch runs, by a call and as the window
// system closes it (its close button, Alt+F4): the batch stops after the
// rename in progress, nothing more is shown or renamed, and the program's
// event loop ends.
TEST(LongWork, ClosingTheWindowEndsTheProgramWithoutTouchingMoreFiles)
{
    const struct {
        const char* how;
        std::function<void(App&)> close;
    } closes[] = {
        {"by a call", [](App& app) { app.close(); }},
        {"by the window system",
         [](App& app) { QWindowSystemInterface::handleCloseEvent(app.windowHandle()); }},
#ifndef _WIN32
        {"by a terminate signal", [](App&) { ::raise(SIGTERM); }},
        {"by a hang-up signal", [](App&) { ::raise(SIGHUP); }},
#endif
    };
    for (const auto& close : closes) {
        SCOPED_TRACE(close.how);
        TempDir dir;
        const std::vector<std::string> entries{"a1.txt", "a2.txt", "a3.txt", "a4.txt"};
        make_entries(dir, entries);
        // The state folder outlives the window, as it does the program.
        TempDir state_home;
        const std::string state = state_home / "quorvane";
        auto window = std::make_unique<Window>();
        window->app.record_folder = [state] { return state; };
        close_when_asked_to_end(&window->app);
        window->scan_folder(dir.path());
        window->retype("Filename contains:", "a");
        window->retype("Replace with:", "b");
        // Held at the second rename's step, the dialog at "2 of 4".
        Gate gate(2);
        window->on_question = [&] { window->app.pace_work = gate.pacer(); };
        const std::size_t threads_before = testing::thread_count();

        QTimer::singleShot(0, &window->app, [&] { window->click("APPLY RENAMES"); });
        // Looked at between the events of the work's own loop: a wait of
        // its own here would hold that loop up.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QDialog* dialog = progress_dialog();
            if (gate.reached() && dialog != nullptr &&
                progress_text(dialog) == "Renaming… 2 of 4") {
                poll.stop();
                close.close(window->app);
            }
        });
        poll.start(10);
        EXPECT_EQ(testing::run_until_quit("the program to end"), 0);

        EXPECT_TRUE(window->shown.empty());
        EXPECT_EQ(on_disk(dir.path()),
                  after_renames(entries, {{"b1.txt", "a1.txt"}, {"b2.txt", "a2.txt"}}));
        EXPECT_TRUE(threads_end_at(threads_before));
        window.reset();

        // The batch cut short kept its record: the next start asks about it,
        // and Yes gives every file its old name back.
        EXPECT_EQ(testing::names_in(state).size(), 1u);
        Window next;
        next.app.record_folder = [state] { return state; };
        next.answer_or_cancel = App::Dialogs::Answer::Yes;
        next.app.recover_unfinished();
        EXPECT_EQ(next.asked,
                  QStringList{"A batch of 4 renames in " + QString::fromStdString(dir.path()) +
                              " did not finish: 2 file(s) have their new name.\n\n"
                              "Rename them back now?"});
        ASSERT_EQ(next.shown.size(), 1u);
        EXPECT_EQ(next.shown[0].text, "Restored 2 file(s).");
        EXPECT_EQ(on_disk(dir.path()), after_renames(entries, {}));
        EXPECT_TRUE(testing::names_in(state).empty());
    }
}

}  // namespace
}  // namespace quorvane
