#pragma once

// The working list's operations on a plain vector of paths, for tests that
// compare lists of files: the program keeps its list in a PathList, which
// these turn into and back from.

#include <span>
#include <utility>
#include <vector>

#include "core/working_list.hpp"

namespace quorvane::testing {

// scan_list, files only.
inline Result<std::vector<FilePath>> scan_files(TextView folder_text, Walk walk, TextView needle,
                                                WorkProgress* progress = nullptr)
{
    Result<WorkingList> list = scan_list(folder_text, walk, needle, progress);
    if (!list) {
        return list.error();
    }
    return list.value().files.to_vector();
}

// Drops the files whose stem fails the containment test for `needle`, as
// refresh narrows the working list.
inline void keep_matching(std::vector<FilePath>& files, TextView needle)
{
    PathList paths(files);
    StemKeys keys = StemKeys::of(paths);
    WorkingList list{std::move(paths), std::move(keys)};
    keep_matching(list, needle);
    files = list.files.to_vector();
}

// The files of the selected rows, as selected_indices picks them.
inline Result<std::vector<FilePath>> selected_files(const std::vector<FilePath>& files,
                                                    std::span<const int> selected_rows)
{
    const Result<std::vector<std::size_t>> indices = selected_indices(files.size(), selected_rows);
    if (!indices) {
        return indices.error();
    }
    std::vector<FilePath> selected;
    selected.reserve(indices->size());
    for (const std::size_t i : *indices) {
        selected.push_back(files[i]);
    }
    return selected;
}

}  // namespace quorvane::testing
