#pragma once

// The working list: which files of a folder are listed and in which order,
// what their rows show, and which of them an action applies to. Pure logic
// over the file-system layer; the list view itself lives with the window.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/listing.hpp"
#include "platform/result.hpp"
#include "platform/text.hpp"

namespace quorvane {

inline constexpr std::string_view STATUS_START = "Select a folder to begin";
inline constexpr std::string_view STATUS_NOT_A_FOLDER = "Select a valid folder";

// The folder text without the white space around it.
TextView trim_blanks(TextView text);

// The working list for a folder text: the regular files of the folder (with
// Walk::Recursive, of its whole tree) whose stem passes the containment test
// for `needle`, ordered by their lower-cased path text, code point by code
// point, keeping the listing order among equal keys. Fails with NotAFolder
// for a blank text or one that names no folder, and with CannotReadFolder
// when the folder cannot be listed, and with Stopped when `progress` (which
// counts the files found) asks to stop.
Result<std::vector<FilePath>> scan_files(TextView folder_text, Walk walk, TextView needle,
                                         WorkProgress* progress = nullptr);

// Drops the files whose stem fails the containment test for `needle`,
// keeping the order of the rest.
void keep_matching(std::vector<FilePath>& files, TextView needle);

// The text of a file's row: the part of its path below `folder` (a
// folder_path of the untrimmed folder text) when that folder is the file's
// folder or one of its ancestors, "." when it names the file itself, the
// whole path otherwise. display_start gives where that text begins in the
// file's path text, or NAMES_THE_FILE for ".".
inline constexpr std::size_t NAMES_THE_FILE = std::string_view::npos;
std::size_t display_start(std::string_view folder, const FilePath& file);
std::string_view display_name(std::string_view folder, const FilePath& file);

// The files an action applies to: those of the selected rows (ascending row
// numbers), or every file when no row is selected. A row that the working
// list does not hold means the two are out of step: an error, so that no
// action runs on a list other than the one shown.
Result<std::vector<FilePath>> selected_files(const std::vector<FilePath>& files,
                                             std::span<const int> selected_rows);

// The status line after a refresh: "N matching file(s)".
std::string matching_status(std::size_t count);

}  // namespace quorvane
