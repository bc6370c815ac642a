#pragma once

// The working list's operations on a plain vector of paths, for tests that
// compare lists of files: the program keeps its list in a PathList, which
// these turn into and back from.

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

}  // namespace quorvane::testing
