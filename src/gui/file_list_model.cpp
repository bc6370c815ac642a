/*
 * Shows a path list as rows without keeping a string per row. A reset notes the list's address,
 * the row count and where each row's text begins, either one offset shared by the rows or one per
 * row; data() later cuts the text from the path at that offset. The list is borrowed, so it has to
 * outlive its use here.
 */
#include "gui/file_list_model.hpp"

#include <algorithm>

#include "core/working_list.hpp"
#include "gui/marked_rows.hpp"
#include "gui/qt_text.hpp"

namespace quorvane {

// The result refers to one shared buffer, so the next call overwrites it and any view into it.
const std::string& FileListModel::joined(const PathList& files, std::size_t i) const
{
    joined_.assign(files.root());
    joined_.append(files.below_root(i));
    return joined_;
}

void FileListModel::reset_rows(const PathList& files, std::string_view folder, Files which,
                               const std::vector<char>& kept,
                               std::optional<std::size_t> common_start)
{
    beginResetModel();
    files_ = &files;
    // Decided while folder_ and rows_ still describe the previous reset: offsets are reused only
    // if the flags, or the files when there are none, match the old row count.
    const bool carry_over = which == Files::Same && folder == folder_ &&
                            rows_ == (kept.empty() ? files.size() : kept.size());
    if (common_start) {
        common_start_ = common_start;
        starts_ = {};
        folder_ = folder;
    } else if (carry_over) {
        if (!common_start_ && !kept.empty()) {
            std::size_t write = 0;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                if (kept[i]) {
                    // Compacts in place; write never passes i, so no offset is overwritten before
                    // it is read. Flags 1,0,1 turn 5,7,9 into 5,9.
                    starts_[write++] = starts_[i];
                }
            }
            starts_.resize(write);
        }
    } else {
        common_start_.reset();
        folder_ = folder;
        starts_.resize(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            starts_[i] = display_start(folder, joined(files, i));
        }
    }
    rows_ = files.size();
    endResetModel();
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_);
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    // Rows and files are rebuilt together; the second bound guards a view
    // that asks between a change of the files and the rebuild.
    if ((role != Qt::DisplayRole && role != MARKS_ROLE) || !index.isValid() || files_ == nullptr ||
        static_cast<std::size_t>(index.row()) >= std::min(rows_, files_->size())) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const std::size_t start = common_start_ ? *common_start_ : starts_[row];
    // This marker is no offset, so it is handled before any substr.
    if (start == NAMES_THE_FILE) {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral(".")) : QVariant();
    }
    const std::string_view root = files_->root();
    // With a root of 10 bytes, start 14 skips 4 bytes of the part below it, without joining; start
    // 6 needs the whole path.
    const std::string_view text = start >= root.size()
                                      ? files_->below_root(row).substr(start - root.size())
                                      : std::string_view(joined(*files_, row)).substr(start);
    // Made for the rows the view draws, so a name is looked through for
    // marks only when it is shown.
    ShownText shown;
    append_shown_name(shown, text);
    if (role == MARKS_ROLE) {
        return shown.marks.empty() ? QVariant() : QVariant::fromValue(to_qt(shown).marks);
    }
    return QString::fromUtf8(shown.utf8.data(), static_cast<qsizetype>(shown.utf8.size()));
}

}  // namespace quorvane
