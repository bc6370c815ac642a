#pragma once

// The working list: which files of a folder are listed and what their rows
// show. Pure logic over the file-system layer; their order is path_sort's,
// which of them an action applies to selection's, and the list view itself
// lives with the window.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/errors.hpp"
#include "core/stem_keys.hpp"
#include "platform/listing.hpp"
#include "platform/path_list.hpp"
#include "platform/text.hpp"

namespace quorvane {

// The folder text without the white space around it.
TextView trim_blanks(TextView text);

// Working lists shorter than this are sorted and narrowed on one thread:
// starting a second one would cost more than it saves.
inline constexpr std::size_t PARALLEL_FROM = 20'000;

// The working list with the stem keys of its files, in step.
struct WorkingList {
    PathList files;
    StemKeys keys;
};

// The working list for a folder text: the regular files of the folder (with
// Walk::Recursive, of its whole tree) whose stem passes the containment test
// for `needle`, ordered by their lower-cased path text, code point by code
// point, keeping the listing order among equal keys. Fails with NotAFolder
// for a blank text or one that names no folder, and with CannotReadFolder
// when the folder cannot be listed, and with Stopped when `progress` (which
// counts the files found) asks to stop.
Result<WorkingList> scan_list(TextView folder_text, Walk walk, TextView needle,
                              WorkProgress* progress = nullptr);

// Drops the files whose stem fails the containment test for `needle`,
// keeping the order of the rest, and gives which entries were kept, one
// flag for each entry before (empty for an empty needle, which keeps all).
std::vector<char> keep_matching(WorkingList& list, TextView needle);

// The folder that a folder text names, as a scan lists it and as rows are
// shown below it: its folder_path, where that begins at a drive's current
// folder or the current drive's root ("D:", "D:photos", "\\photos" on
// Windows) made full as the system reads it now (resolved_folder), so that
// the files of a scan stay those of the folder found then.
std::string listed_folder(TextView folder_text);

// The text of a file's row: the part of its path below `folder` (a
// listed_folder of the untrimmed folder text) when that folder is the file's
// folder or one of its ancestors, "." when it names the file itself, the
// whole path otherwise. display_start gives where that text begins in the
// file's path text, or NAMES_THE_FILE for ".".
inline constexpr std::size_t NAMES_THE_FILE = std::string_view::npos;
std::size_t display_start(std::string_view folder, std::string_view path,
                          PathStyle style = NATIVE_PATH_STYLE);
std::string_view display_name(std::string_view folder, const FilePath& file);

// The status line after a refresh: "N matching file(s)".
std::string matching_status(std::size_t count);

}  // namespace quorvane
