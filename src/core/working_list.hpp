#pragma once

// The working list: which files of a folder are listed and in which order,
// what their rows show, and which of them an action applies to. Pure logic
// over the file-system layer; the list view itself lives with the window.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/packed_strings.hpp"
#include "platform/path_list.hpp"
#include "platform/listing.hpp"
#include "base/result.hpp"
#include "core/errors.hpp"
#include "platform/text.hpp"

namespace quorvane {

inline constexpr std::string_view STATUS_START = "Select a folder to begin";
inline constexpr std::string_view STATUS_NOT_A_FOLDER = "Select a valid folder";

// The folder text without the white space around it.
TextView trim_blanks(TextView text);

// Each file's stem in full lower case (lower_key form), one entry per file
// of a working list and in its order, all in one buffer: the containment
// test of a whole list is then one pass of a substring search over that
// buffer, instead of decoding and lower-casing every name again.
class StemKeys {
public:
    // The keys of every file's stem, in order.
    static StemKeys of(const PathList& files);

    // Adds the key of the stem of `name` (file-system bytes).
    void append_name(std::string_view name);
    // Adds a key made by append_name before.
    void append_key(std::string_view key);
    std::string_view key(std::size_t i) const;
    std::size_t size() const { return keys_.size(); }
    void reserve(std::size_t entries, std::size_t bytes);

    // For each entry, whether its stem passes the containment test for the
    // match text whose lower_key is `needle_key`; all pass an empty one.
    std::vector<char> containing(std::string_view needle_key) const;
    // Keeps the entries whose flag in `kept` is set, in order.
    void keep(const std::vector<char>& kept);

private:
    // Each key is followed by a NUL, which no name holds, so a match can
    // never reach from one stem into the next.
    PackedStrings<> keys_;
};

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

// The status line after a refresh: "N matching file(s)".
std::string matching_status(std::size_t count);

}  // namespace quorvane
