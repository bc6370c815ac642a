#include "gui/file_list_model.hpp"

#include <algorithm>

#include "core/working_list.hpp"
#include "gui/qt_text.hpp"

namespace quorvane {

void FileListModel::reset_rows(const std::vector<FilePath>& files, std::string_view folder)
{
    beginResetModel();
    files_ = &files;
    starts_.resize(files.size());
    std::transform(files.begin(), files.end(), starts_.begin(),
                   [folder](const FilePath& file) { return display_start(folder, file); });
    endResetModel();
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(starts_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    // Rows and files are rebuilt together; the second bound guards a view
    // that asks between a change of the files and the rebuild.
    if (role != Qt::DisplayRole || !index.isValid() || files_ == nullptr ||
        static_cast<std::size_t>(index.row()) >= std::min(starts_.size(), files_->size())) {
        return {};
    }
    const std::size_t start = starts_[static_cast<std::size_t>(index.row())];
    if (start == NAMES_THE_FILE) {
        return QStringLiteral(".");
    }
    const std::string_view path = (*files_)[static_cast<std::size_t>(index.row())].native();
    return to_qstring(decode_name(path.substr(start)));
}

}  // namespace quorvane
