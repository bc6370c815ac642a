// The rename preview: a window of its own that lists the plan for the
// current selection and settings as "old  ->  new" rows, fixed when it
// opens.

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include "core/rename_plan.hpp"
#include "core/working_list.hpp"
#include "gui/app.hpp"
#include "gui/style.hpp"

namespace quorvane {
namespace {

// A preview window: it owns its rows and keeps no link to the plan, the
// working list or the settings. It belongs to the main window, so it closes
// with it, but takes no input grab.
QWidget* build_preview_window(QStringList rows, QWidget* owner)
{
    auto* window = new QWidget(owner, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle("Rename Preview");
    window->resize(900, 500);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* heading = styled_label("Rename Preview", LabelStyle::Header, window);
    layout->addSpacing(12);
    layout->addWidget(heading, 0, Qt::AlignLeft);
    heading->setContentsMargins(15, 0, 15, 0);
    layout->addSpacing(12);

    auto* list = new QListView(window);
    list->setAccessibleName("Rename Preview");
    list->setModel(new QStringListModel(std::move(rows), list));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    // A million rows are laid out a batch at a time between events.
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(LAYOUT_BATCH_ROWS);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    list->setFont(list_font());
    list->setStyleSheet(QStringLiteral("QListView { background-color: %1; color: %2; }")
                            .arg(colours::LIST, colours::TEXT));
    auto* list_margins = new QHBoxLayout;
    list_margins->setContentsMargins(15, 0, 15, 0);
    list_margins->addWidget(list);
    layout->addLayout(list_margins, 1);
    layout->addSpacing(12);

    auto* close = new QPushButton("CLOSE", window);
    QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    return window;
}

}  // namespace

void App::show_preview()
{
    // Only the row numbers are taken here; the files, their plan and the
    // rows of the preview are made and freed on the work's thread.
    const std::vector<int> selected_rows = _selected_rows();
    if (selected_rows.empty() && files.empty()) {
        dialogs.message(this, MessageKind::Information, messages::NO_FILES);
        return;
    }
    std::optional<Error> failed;
    QStringList rows;
    WorkProgress progress(pace_work);
    progress.start(selected_rows.empty() ? files.size() : selected_rows.size());
    const WorkEnd end = _long_work(progress, progress_line("Preparing the preview…"), [&] {
        const Result<std::vector<FilePath>> selected = selected_files(files, selected_rows);
        if (!selected) {
            failed = selected.error();
            return;
        }
        const Result<RenamePlan> plan = _plan(*selected, &progress);
        if (!plan) {
            failed = plan.error();
            return;
        }
        if (progress.stop_requested()) {
            return;
        }
        rows.reserve(static_cast<qsizetype>(plan->size()));
        for (const PlanEntry& entry : *plan) {
            rows.push_back(to_qstring(preview_row(entry)));
        }
    });
    if (end != WorkEnd::Done) {
        discard(this, work_thread, std::move(rows));
        return;
    }
    if (failed) {
        dialogs.message(this, MessageKind::Error, QString::fromStdString(failed->message));
        return;
    }
    build_preview_window(std::move(rows), this)->show();
}

}  // namespace quorvane
