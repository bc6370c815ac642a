// The rename preview: a window of its own that lists the plan for the
// current selection and settings as "old  ->  new" rows, fixed when it
// opens.

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QAbstractListModel>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/rename_plan.hpp"
#include "gui/app.hpp"
#include "gui/style.hpp"

namespace quorvane {
namespace {

// The rows of a preview window, all in one buffer of UTF-8 text; a row's
// QString is made only when the view shows it. So a preview of a million
// files holds its rows in about the bytes of their text.
class PreviewRows : public QAbstractListModel {
public:
    void append(std::string_view row)
    {
        text_ += row;
        ends_.push_back(text_.size());
    }
    void finish()
    {
        text_.shrink_to_fit();
        ends_.shrink_to_fit();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(ends_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() ||
            static_cast<std::size_t>(index.row()) >= ends_.size()) {
            return {};
        }
        const auto row = static_cast<std::size_t>(index.row());
        const std::size_t begin = row == 0 ? 0 : ends_[row - 1];
        return QString::fromUtf8(text_.data() + begin, static_cast<qsizetype>(ends_[row] - begin));
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

// A preview window: it owns its rows and keeps no link to the plan, the
// working list or the settings. It belongs to the main window, so it closes
// with it, but takes no input grab.
QWidget* build_preview_window(std::unique_ptr<PreviewRows> rows, QWidget* owner)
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
    rows->setParent(list);
    list->setModel(rows.release());
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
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
    const Result<std::vector<std::size_t>> selection = _selected_rows();
    if (!selection) {
        dialogs.message(this, MessageKind::Error,
                        QString::fromStdString(selection.error().message));
        return;
    }
    const std::vector<std::size_t>& selected = *selection;
    if (selected.empty()) {
        dialogs.message(this, MessageKind::Information, messages::NO_FILES);
        return;
    }
    const Result<NameRule> rule = _name_rule();
    if (!rule) {
        dialogs.message(this, MessageKind::Error, QString::fromStdString(rule.error().message));
        return;
    }
    // Every new name is made before the window opens, one plan entry at a
    // time: the entry's path is assigned over the last one's, which reuses
    // its memory.
    auto rows = std::make_unique<PreviewRows>();
    PlanEntry entry;
    std::uint64_t sequence = 0;
    for (const std::size_t row : selected) {
        entry.file = files[row];
        Result<Text> new_name = (*rule)(entry.file, ++sequence);
        if (!new_name) {
            dialogs.message(this, MessageKind::Error,
                            QString::fromStdString(new_name.error().message));
            return;
        }
        entry.new_name = std::move(new_name).value();
        rows->append(to_display_utf8(preview_row(entry)));
    }
    rows->finish();
    build_preview_window(std::move(rows), this)->show();
}

}  // namespace quorvane
