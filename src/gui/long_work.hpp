#pragma once

// Long work of the main window (a scan, a preview, the check and the renames
// of a batch) run so that the window keeps painting: a busy cursor at once,
// from half a second on a progress dialog with a Stop button.

#include <functional>
#include <tuple>
#include <utility>

#include <QString>

#include "base/memory.hpp"
#include "base/work_progress.hpp"
#include "core/long_work.hpp"

#include <QWidget>

namespace quorvane {

// The line the progress dialog shows for how far the work is.
using DescribeProgress = ProgressLine;

// How many rows the list views lay out between two events.
inline constexpr int LAYOUT_BATCH_ROWS = 20'000;

// The dialog appears when the work takes this long.
inline constexpr int PROGRESS_DIALOG_AFTER_MS = 500;

struct WorkPlace;

// Runs `work` on a thread of its own and returns when it has ended; no
// thread of it is left then. Meanwhile the event loop runs, without user
// input until the dialog shows; while the dialog shows the user's input
// reaches it alone, so nothing else can start. Stop asks `progress` to stop
// and the work ends at its next step. When the window closes or the program
// quits, the work is asked to stop the same way, and Closed tells the
// caller to do nothing more. Where no thread can start, the work runs on
// the calling thread, the window frozen until it ends.
WorkEnd run_long_work(const WorkPlace& place, WorkProgress& progress,
                      const DescribeProgress& describe, const std::function<void()>& work);

// A way to run long work with run_long_work's parameters.
using LongWorkRunner =
    std::function<WorkEnd(const WorkPlace& place, WorkProgress& progress,
                          const DescribeProgress& describe, const std::function<void()>& work)>;

// The window that long work belongs to, the title of its progress dialog,
// and what runs the work: run_long_work, or a benchmark's baseline.
struct WorkPlace {
    QWidget* window;
    QString title;
    LongWorkRunner run = run_long_work;
};

// Whether discarding also returns the heap's free pages to the system.
enum class FreePages { Keep, GiveBack };

// Frees what `values` hold on a thread of its own while the event loop
// runs, as long work: giving back the memory of a million paths takes tens
// of milliseconds, and returning the free pages of a heap that held them
// (malloc_trim) hundreds when the heap is fragmented, as after a batch.
template <class... Values>
void discard(const WorkPlace& place, FreePages pages, Values&&... values)
{
    std::tuple<std::decay_t<Values>...> doomed(std::move(values)...);
    if (place.window->isHidden()) {
        return;  // the program is ending; nobody waits for the window
    }
    WorkProgress progress;
    place.run(place, progress, {}, [&doomed, pages] {
        {
            // The moved-from values left behind free nothing.
            const auto gone = std::move(doomed);
        }
        if (pages == FreePages::GiveBack) {
            give_back_free_pages();
        }
    });
}

template <class... Values>
void discard(const WorkPlace& place, Values&&... values)
{
    discard(place, FreePages::Keep, std::forward<Values>(values)...);
}

}  // namespace quorvane
