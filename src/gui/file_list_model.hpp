#pragma once

// The rows of the file list view: one row for each file of the working list,
// showing its display name as it was when the rows were last rebuilt.
//
// A row keeps only where its text begins in the file's path text; the text
// itself is made when the view asks for it, which it does for the visible
// rows only. So rebuilding the rows of a large list costs a pass over the
// paths, not a string per row.

#include <QAbstractListModel>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_list.hpp"

namespace quorvane {

class FileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Same: the files are those of the last reset, or some of them in the
    // same order (`kept` then flags which, one for each of the last reset,
    // and is empty when all stayed). New: they are another list.
    enum class Files { Same, New };

    // Replaces every row: row i shows the display name of files[i] below
    // `folder`. `files` must stay unchanged until the next call. For the
    // same files below the same folder, the start of each row's text is
    // carried over instead of computed again.
    // With `common_start`, every row's text begins at that byte of its path
    // (the caller knows every path to lie below `folder`, as a scan writes
    // them), and no row keeps a start of its own.
    void reset_rows(const PathList& files, std::string_view folder, Files which,
                    const std::vector<char>& kept = {},
                    std::optional<std::size_t> common_start = std::nullopt);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const PathList* files_ = nullptr;
    std::size_t rows_ = 0;
    std::optional<std::size_t> common_start_;
    std::vector<std::size_t> starts_;  // one for each row, without a common start
    std::string folder_;
    // Where a path is put together when its row text begins in the list's
    // root (the view asks for rows on the GUI thread only).
    mutable std::string joined_;
    const std::string& joined(const PathList& files, std::size_t i) const;
};

}  // namespace quorvane
