// The rename preview: a window of its own that lists the plan for the
// current selection and settings as "old  ->  new" rows, fixed when it
// opens.

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QAbstractListModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/long_work.hpp"
#include "core/rename_plan.hpp"
#include "gui/app.hpp"
#include "gui/long_work.hpp"
#include "gui/style.hpp"
#include "platform/threads.hpp"

namespace quorvane {
namespace {

// Row texts as UTF-8, written one after the other into blocks of memory,
// each row whole in one block. The blocks grow with the text up to a few
// megabytes, so a million rows are never copied to a larger buffer, and
// only the last block has room to spare.
class RowTexts {
public:
    // Room for the ends of `rows` rows is made at once.
    explicit RowTexts(std::size_t rows = 0) { ends_.reserve(rows); }

    // Appends the row of the file `name` with `new_name`.
    void append(std::string_view name, TextView new_name)
    {
        const std::size_t bound = preview_row_bound(name, new_name);
        if (blocks_.empty() || blocks_.back().size - used_ < bound) {
            add_block(bound);
        }
        char* const block = blocks_.back().text.get();
        used_ = static_cast<std::size_t>(write_preview_row(block + used_, name, new_name) - block);
        ends_.push_back(static_cast<std::uint32_t>(used_));
    }

    std::size_t size() const { return ends_.size(); }

    std::string_view row(std::size_t index) const
    {
        // The block of a row is the last that begins at or before it.
        const auto first = std::upper_bound(first_rows_.begin(), first_rows_.end(), index) - 1;
        const std::size_t begin = index == *first ? 0 : ends_[index - 1];
        return {blocks_[static_cast<std::size_t>(first - first_rows_.begin())].text.get() + begin,
                ends_[index] - begin};
    }

private:
    static constexpr std::size_t FIRST_BLOCK = 64 * 1024;
    static constexpr std::size_t LARGEST_BLOCK = 4 * 1024 * 1024;

    struct Block {
        std::unique_ptr<char[]> text;
        std::size_t size;
    };

    // A block for the next row, of at least `bound` bytes, as large as the
    // text so far within the limits.
    void add_block(std::size_t bound)
    {
        std::size_t written = 0;
        for (const Block& block : blocks_) {
            written += block.size;
        }
        const std::size_t size = std::max(bound, std::clamp(written, FIRST_BLOCK, LARGEST_BLOCK));
        blocks_.push_back({std::make_unique_for_overwrite<char[]>(size), size});
        first_rows_.push_back(ends_.size());
        used_ = 0;
    }

    std::vector<Block> blocks_;
    std::vector<std::size_t> first_rows_;
    // Where each row ends in its block; a block holds less than 4 GiB.
    std::vector<std::uint32_t> ends_;
    std::size_t used_ = 0;
};

// The rows of a preview window, in a few buffers of text; a row's QString
// is made only when the view shows it. So a preview of a million files holds
// its rows in about the bytes of their text.
class PreviewRows : public QAbstractListModel {
public:
    // The rows of `parts`, one part after the other.
    explicit PreviewRows(std::vector<RowTexts> parts) : parts_(std::move(parts))
    {
        for (const RowTexts& part : parts_) {
            rows_ += part.size();
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        auto row = static_cast<std::size_t>(index.row());
        for (const RowTexts& part : parts_) {
            if (row < part.size()) {
                const std::string_view text = part.row(row);
                return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            }
            row -= part.size();
        }
        return {};
    }

private:
    std::vector<RowTexts> parts_;
    std::size_t rows_ = 0;
};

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

// A short plan is not worth a second thread; its names come in order.
constexpr std::size_t SPLIT_FROM = 10'000;

// Writes the rows of selected[begin, end), positions in `files`, into
// `rows`, an entry's sequence number its position in the whole plan. Each
// name is a step of `progress`, counted in batches; a stop ends the rows at
// the next name.
std::optional<Error> write_rows(const PathList& files, const std::vector<std::size_t>& selected,
                                const NameRule& rule, std::size_t begin, std::size_t end,
                                RowTexts& rows, WorkProgress& progress)
{
    rows = RowTexts(end - begin);
    StepBatch counted(&progress);
    for (std::size_t k = begin; k < end; ++k) {
        if (progress.stop_requested()) {
            return stopped_by_user();
        }
        const std::string_view name = files.name(selected[k]);
        const Result<Text> new_name = rule(name, k + 1);
        if (!new_name) {
            return new_name.error();
        }
        rows.append(name, *new_name);
        counted.step();
    }
    return std::nullopt;
}

// The rows of the preview of the files of `files` at `selected` in the two
// halves of `parts`, named on both cores; the first error of either half,
// in plan order.
std::optional<Error> preview_rows(const PathList& files, const std::vector<std::size_t>& selected,
                                  const NameRule& rule, WorkProgress& progress,
                                  std::vector<RowTexts>& parts)
{
    const std::size_t size = selected.size();
    std::optional<Error> failed[2];
    run_on_both_cores(
        size, SPLIT_FROM,
        [&](std::size_t half) {
            failed[1] = write_rows(files, selected, rule, half, size, parts[1], progress);
        },
        [&](std::size_t half) {
            failed[0] = write_rows(files, selected, rule, 0, half, parts[0], progress);
        });
    return failed[0] ? failed[0] : failed[1];
}

}  // namespace

void App::show_preview()
{
    // The selection and the settings are read here; every new name is made
    // before the window opens, off the GUI thread, from the rows and the
    // rule as values and the list read in place (NamingInput).
    std::optional<NamingInput> input = _naming_input();
    if (!input) {
        return;
    }
    WorkProgress progress(pace_work);
    progress.start(input->rows.size());
    std::vector<RowTexts> parts(2);
    std::optional<Error> failed;
    const WorkEnd end = [&] {
        const Lending::Lent lent = files_lending_.lend();
        return _long_work(progress, progress_line("Preparing the preview…"),
                          [&failed, &parts, &progress, &list = std::as_const(files), &input] {
                              failed =
                                  preview_rows(list, input->rows, input->rule, progress, parts);
                          });
    }();
    if (end != WorkEnd::Done) {
        discard(_work_place(), std::move(parts));
        return;
    }
    if (failed) {
        _tell(MessageKind::Error, failed->message);
        return;
    }
    build_preview_window(std::make_unique<PreviewRows>(std::move(parts)), this)->show();
}

}  // namespace quorvane
