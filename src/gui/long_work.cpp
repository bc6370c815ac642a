#include "gui/long_work.hpp"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "base/memory.hpp"

namespace quorvane {
namespace {

// Why the waiting loop returned; the program's own quit returns others.
enum LoopExit { WORK_ENDED = 1, REVEAL = 2, WINDOW_CLOSED = 3 };

constexpr int UPDATE_EVERY_MS = 100;
constexpr int BAR_STEPS = 1000;

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The progress dialog: a line, a bar, and Stop. Closing it (Escape, the
// window manager) stops the work as Stop does; it goes away only when the
// work has ended.
class ProgressDialog final : public QDialog {
public:
    ProgressDialog(QWidget* window, const QString& title, WorkProgress& progress)
        : QDialog(window), progress_(progress)
    {
        // Not modal: Qt drops the window system's close of a window that a
        // modal dialog blocks, and the main window must close during long
        // work. InputBlock keeps the user out of the other windows instead.
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        line_ = new QLabel(this);
        line_->setObjectName("progress_line");
        line_->setTextFormat(Qt::PlainText);
        line_->setMinimumWidth(360);
        layout->addWidget(line_);
        bar_ = new QProgressBar(this);
        bar_->setTextVisible(false);
        layout->addWidget(bar_);
        stop_ = new QPushButton("Stop", this);
        connect(stop_, &QPushButton::clicked, this, [this] { reject(); });
        layout->addWidget(stop_, 0, Qt::AlignRight);
    }

    void show_progress(const QString& line)
    {
        line_->setText(line);
        const std::uint64_t total = progress_.total();
        if (total == 0) {
            bar_->setRange(0, 0);  // a busy bar
            return;
        }
        bar_->setRange(0, BAR_STEPS);
        const std::uint64_t done = std::min(progress_.done(), total);
        bar_->setValue(static_cast<int>(done * BAR_STEPS / total));
    }

    void reject() override
    {
        progress_.request_stop();
        stop_->setEnabled(false);
    }

private:
    WorkProgress& progress_;
    QLabel* line_;
    QProgressBar* bar_;
    QPushButton* stop_;
};

// While it lives, the user's input reaches only `open`, as with a modal
// dialog, but the window system's close of every window still arrives.
class InputBlock final : public QObject {
public:
    explicit InputBlock(QWidget* open) : open_(open) { qApp->installEventFilter(this); }
    ~InputBlock() override { qApp->removeEventFilter(this); }
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!is_user_input(event->type()) || !watched->isWidgetType()) {
            return false;
        }
        return static_cast<QWidget*>(watched)->window() != open_;
    }

private:
    static bool is_user_input(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

    QPointer<QWidget> open_;
};

// Tells the waiting loop when the window closes.
class CloseWatch final : public QObject {
public:
    CloseWatch(QWidget* window, QEventLoop& loop) : window_(window), loop_(loop)
    {
        window_->installEventFilter(this);
    }
    ~CloseWatch() override
    {
        if (window_) {
            window_->removeEventFilter(this);
        }
    }
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

    bool closed() const { return closed_; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Close) {
            closed_ = true;
            loop_.exit(WINDOW_CLOSED);
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QEventLoop& loop_;
    bool closed_ = false;
};

WorkEnd end_of(const WorkProgress& progress)
{
    return progress.stop_requested() ? WorkEnd::Stopped : WorkEnd::Done;
}

// Starts `work` on a thread of its own. A fault in the work (memory ran
// out, say) is kept in `fault`, to go on from the caller's thread as it
// would have without a thread. What the work freed is merged before `ended`
// runs, while the window keeps painting, and not when the thread ends,
// which the GUI thread waits for without processing events. Throws
// std::system_error when no thread can start.
std::jthread start_work(const std::function<void()>& work, std::exception_ptr& fault,
                        const std::function<void()>& ended)
{
    return std::jthread([&work, &fault, &ended] {
        try {
            work();
        } catch (...) {
            fault = std::current_exception();
        }
        merge_freed_blocks();
        ended();
    });
}

// Runs the event loop until the work has ended (`ended`), from half a second
// on with the progress dialog; gives whether the window closed or the
// program is quitting first.
bool wait_for_work(const WorkPlace& place, WorkProgress& progress, const DescribeProgress& describe,
                   QEventLoop& loop, const std::atomic<bool>& ended)
{
    // The dialog is made when it is shown: most work ends before that, and
    // making and styling its widgets costs the GUI thread time that the
    // work's threads would rather have.
    std::optional<ProgressDialog> dialog;
    std::optional<InputBlock> input_block;
    const CloseWatch watch(place.window, loop);
    QTimer reveal;
    reveal.setSingleShot(true);
    QObject::connect(&reveal, &QTimer::timeout, &loop, [&loop] { loop.exit(REVEAL); });
    reveal.start(PROGRESS_DIALOG_AFTER_MS);
    // The dialog follows the count; the same tick also ends the wait should
    // the work's own message have gone to a loop that was not running.
    QTimer update;
    QObject::connect(&update, &QTimer::timeout, &loop, [&] {
        if (ended.load(std::memory_order_acquire)) {
            loop.exit(WORK_ENDED);
        } else if (dialog && describe) {
            dialog->show_progress(QString::fromStdString(describe(progress)));
        }
    });
    update.start(UPDATE_EVERY_MS);

    while (!ended.load(std::memory_order_acquire)) {
        // Until the dialog shows, input waits in the queue as it would for a
        // window busy on its own thread; then the input block refuses input
        // to every other window.
        const int exit =
            loop.exec(dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (exit == WORK_ENDED || ended.load(std::memory_order_acquire)) {
            break;
        }
        if (exit == REVEAL) {
            dialog.emplace(place.window, place.title, progress);
            dialog->show_progress(describe ? QString::fromStdString(describe(progress))
                                           : QString());
            input_block.emplace(&*dialog);
            dialog->show();
            continue;
        }
        // The window closed, or the program is quitting (which ends every
        // event loop, this one at once each time it starts again).
        return true;
    }
    return watch.closed();
}

}  // namespace

WorkEnd run_long_work(const WorkPlace& place, WorkProgress& progress,
                      const DescribeProgress& describe, const std::function<void()>& work)
{
    std::exception_ptr fault;
    const BusyCursor busy;
    QEventLoop loop;
    std::atomic<bool> ended{false};
    const std::function<void()> say_ended = [&loop, &ended] {
        ended.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.exit(WORK_ENDED); }, Qt::QueuedConnection);
    };
    std::jthread worker;
    try {
        worker = start_work(work, fault, say_ended);
    } catch (const std::system_error&) {
        // No thread can start: the work runs here and the window waits for
        // it, as it would without a dialog.
        work();
        return end_of(progress);
    }
    const bool closed = wait_for_work(place, progress, describe, loop, ended);
    if (closed) {
        progress.request_stop();
    }
    worker.join();
    if (fault) {
        std::rethrow_exception(fault);
    }
    return closed ? WorkEnd::Closed : end_of(progress);
}

}  // namespace quorvane
