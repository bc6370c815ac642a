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

#include "base/packed_strings.hpp"
#include "base/threads.hpp"
#include "core/long_work.hpp"
#include "core/rename_plan.hpp"
#include "gui/app.hpp"
#include "gui/long_work.hpp"
#include "gui/marked_rows.hpp"
#include "gui/qt_text.hpp"
#include "gui/style.hpp"

namespace quorvane {
namespace {

// Texts written one after the other into blocks of memory, each text whole
// in one block. The blocks grow with the text up to a few megabytes, so a
// million texts are never copied to a larger buffer, and only the last block
// has room to spare.
class TextBlocks {
public:
    // `texts` texts are to come.
    explicit TextBlocks(std::size_t texts = 0) : to_come_(texts) {}

    void append(std::string_view text)
    {
        if (blocks_.empty() || blocks_.back().room() < text.size()) {
            add_block(text.size());
        }
        blocks_.back().push_back(text);
        ++size_;
    }

    std::size_t size() const { return size_; }

    std::string_view text(std::size_t index) const
    {
        // The block of a text is the last that begins at or before it.
        const auto first = std::upper_bound(first_texts_.begin(), first_texts_.end(), index) - 1;
        return blocks_[static_cast<std::size_t>(first - first_texts_.begin())][index - *first];
    }

private:
    static constexpr std::size_t FIRST_BLOCK = 64 * 1024;
    static constexpr std::size_t LARGEST_BLOCK = 4 * 1024 * 1024;

    // A block holds less than 4 GiB.
    using Block = PackedStrings<std::uint32_t, BlockText>;

    // A block for the next text, of at least `bound` bytes, as large as the
    // text so far within the limits.
    void add_block(std::size_t bound)
    {
        const std::size_t size = std::max(bound, std::clamp(allotted_, FIRST_BLOCK, LARGEST_BLOCK));
        Block block{BlockText(size)};
        allotted_ += block.room();
        // Room for the ends of as many texts as the block takes at the mean
        // length of those in the block before (along a sorted list, names
        // change length slowly), a sixteenth more, and never for more texts
        // than are still to come. The ends of the first block grow as its
        // texts come.
        if (!blocks_.empty() && !blocks_.back().text().empty()) {
            const Block& last = blocks_.back();
            const std::size_t expected = block.room() * last.size() / last.text().size();
            block.reserve(std::min(expected + expected / 16, to_come_ - size_), 0);
        }
        first_texts_.push_back(size_);
        blocks_.push_back(std::move(block));
    }

    std::vector<Block> blocks_;
    // The index of the first text of each block.
    std::vector<std::size_t> first_texts_;
    std::size_t size_ = 0;
    std::size_t to_come_;
    // The room of all blocks together.
    std::size_t allotted_ = 0;
};

// The rows of a preview window: the names of its files, copied when it
// opens, and the rule that names them, so that the window keeps showing
// the plan of that moment whatever the list and the settings become. A
// row's "old  ->  new" text is made only when the view shows it: a preview of
// a million files opens in the time it takes to copy their names, and holds
// little more than their bytes.
class PreviewRows : public QAbstractListModel {
public:
    // The files named in `parts`, one part after the other, named by `rule`;
    // a file's sequence number is its position among them.
    PreviewRows(std::vector<TextBlocks> parts, NameRule rule)
        : parts_(std::move(parts)), rule_(std::move(rule))
    {
        for (const TextBlocks& part : parts_) {
            rows_ += part.size();
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if ((role != Qt::DisplayRole && role != MARKS_ROLE) || !index.isValid()) {
            return {};
        }
        auto row = static_cast<std::size_t>(index.row());
        const std::uint64_t sequence = row + 1;
        for (const TextBlocks& part : parts_) {
            if (row < part.size()) {
                const QtShownText shown = row_text(part.text(row), sequence);
                if (role == MARKS_ROLE) {
                    return shown.marks.empty() ? QVariant() : QVariant::fromValue(shown.marks);
                }
                return shown.text;
            }
            row -= part.size();
        }
        return {};
    }

private:
    QtShownText row_text(std::string_view name, std::uint64_t sequence) const
    {
        const Result<Text> new_name = rule_(name, sequence);
        if (!new_name) {
            return {QString::fromStdString(new_name.error().message), {}};
        }
        ShownText row;
        append_shown_preview_row(row, name, *new_name);
        return to_qt(row);
    }

    std::vector<TextBlocks> parts_;
    NameRule rule_;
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
    list->setItemDelegate(new MarkDelegate(list));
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

// Copies the names of the files of selected[begin, end), positions in
// `files`, into `names`. Each name is a step of `progress`, counted in
// batches; a stop ends the copy at the next name.
void copy_names(const PathList& files, const std::vector<std::size_t>& selected, std::size_t begin,
                std::size_t end, TextBlocks& names, WorkProgress& progress)
{
    names = TextBlocks(end - begin);
    StepBatch counted(&progress);
    for (std::size_t k = begin; k < end && !progress.stop_requested(); ++k) {
        names.append(files.name(selected[k]));
        counted.step();
    }
}

// The names of the files of `files` at `selected`, copied in two halves
// into `parts` on both cores.
void copy_preview_names(const PathList& files, const std::vector<std::size_t>& selected,
                        WorkProgress& progress, std::vector<TextBlocks>& parts)
{
    const std::size_t size = selected.size();
    run_on_both_cores(
        size, SPLIT_FROM,
        [&](std::size_t half) { copy_names(files, selected, half, size, parts[1], progress); },
        [&](std::size_t half) { copy_names(files, selected, 0, half, parts[0], progress); });
}

}  // namespace

void App::show_preview()
{
    // The selection and the settings are read here. The names of the files
    // are copied off the GUI thread, from the list read in place; the rule
    // goes with them as a value, and names each file as its row is shown.
    std::optional<NamingInput> input = _naming_input();
    if (!input) {
        return;
    }
    WorkProgress progress(pace_work);
    progress.start(input->rows.size());
    std::vector<TextBlocks> parts(2);
    const WorkEnd end = [&] {
        const Lending::Lent lent = files_lending_.lend();
        return _long_work(progress, progress_line("Preparing the preview…"),
                          [&parts, &progress, &list = std::as_const(files), &input] {
                              copy_preview_names(list, input->rows, progress, parts);
                          });
    }();
    if (end != WorkEnd::Done) {
        discard(_work_place(), std::move(parts));
        return;
    }
    build_preview_window(std::make_unique<PreviewRows>(std::move(parts), std::move(input->rule)),
                         this)
        ->show();
}

}  // namespace quorvane
