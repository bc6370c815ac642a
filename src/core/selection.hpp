#pragma once

// Which files of a working list an action applies to.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "platform/path_list.hpp"
#include "platform/paths.hpp"

namespace quorvane {

// The files an action applies to, as positions in the working list of
// `file_count` files: those of the selected rows, given as ranges of rows,
// first and last, ascending and apart (a million selected rows are one
// range), or every file when no row is selected. A row that the working
// list does not hold means the two are out of step: an error, so that no
// action runs on a list other than the one shown.
Result<std::vector<std::size_t>> selected_indices(std::size_t file_count,
                                                  std::span<const std::pair<int, int>> ranges);

// The files of `files` at `positions`, as path texts of their own.
std::vector<FilePath> files_at(const PathList& files, const std::vector<std::size_t>& positions);

}  // namespace quorvane
