#pragma once

// The rename batch: the plan of new names, the check of the whole plan
// before anything is touched, and the renames themselves. Pure logic; the
// file system is reached through RenameFileSystem so that tests can make it
// fail anywhere.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.hpp"
#include "platform/paths.hpp"
#include "platform/result.hpp"
#include "platform/shown_text.hpp"
#include "platform/text.hpp"

namespace quorvane {

struct PlanEntry {
    FilePath file;
    Text new_name;
};
using RenamePlan = std::vector<PlanEntry>;

// The new name of a file, from its name (the last component of its path, as
// file-system bytes) and its sequence number, or why there is none.
using NameRule = std::function<Result<Text>(std::string_view name, std::uint64_t sequence)>;

// The plan for `files`: each with the name `rule` gives it, its position in
// the list (from 1) as sequence number. The first failing name fails it all.
Result<RenamePlan> build_plan(std::vector<FilePath> files, const NameRule& rule);

// A preview row: the current name, "  ->  ", the new name. A new name past
// NAME_BOUND shows its first PREVIEW_CUT code points and TOO_LONG_MARKER.
Text preview_row(const PlanEntry& entry);
// The row of a file named `name` (file-system bytes) with `new_name` as
// shown, appended to `out`: the text of to_display_utf8(preview_row(..)),
// with where its marks stand. Made without the row as code points, for the
// rows a view draws.
void append_shown_preview_row(ShownText& out, std::string_view name, TextView new_name);
// No volume takes a name of more than 255 code points (255 bytes on Linux,
// 255 UTF-16 units on Windows), so a cut there still shows all of a name
// that could ever be used.
inline constexpr std::size_t PREVIEW_CUT = 255;
inline constexpr char32_t TOO_LONG_MARKER[] = U"\u2026 [name too long]";

struct Change {
    // NewName: the destination is free. Respelling: the destination is the
    // file itself under another spelling, on a volume that ignores case.
    enum class Kind { NewName, Respelling };
    FilePath from;
    FilePath to;
    Kind kind = Kind::NewName;
};

// What the check of a plan found; the first finding in this order decides.
struct PlanCheck {
    enum class Verdict {
        InvalidNames,  // some new name cannot be a file name
        CannotCheck,   // the lookup of some destination failed
        Conflicts,     // some destination is taken
        NoChanges,     // every entry keeps its name
        Ready,
    };
    Verdict verdict = Verdict::Ready;
    // InvalidNames: the preview rows of the first offending entries;
    // CannotCheck: the first destinations whose lookup failed, each as
    // failed_lookup_line gives it; Conflicts: the path texts of the first
    // conflicting destinations. At most MAX_LISTED of them, in plan order.
    std::vector<Text> listed;
    // Ready: the entries whose name changes, as renames in plan order.
    std::vector<Change> changes;
};
inline constexpr std::size_t MAX_LISTED = 10;

// A path whose lookup failed with the system's error `error`, for a list
// in a message: the path text, ": " and the system's reason.
Text failed_lookup_line(const std::string& path, SystemError error);

// Checks the whole plan. A new name is invalid when it cannot be a file name
// or is longer than its folder takes. A destination conflicts when an
// earlier entry of the plan already has it (also an entry that keeps its
// name; in a folder that ignores case, also under another spelling), or
// when something other than the file itself exists there. So no rename can
// land on a name that another file of the batch still holds: swaps and
// chains are refused, not ordered. A destination whose lookup fails (for
// any reason but "no such entry") may be taken, so it cancels the plan too,
// ahead of the conflicts.
//
// What exists at a destination is the file itself only when the folder's
// entries prove it: the two names are equal ignoring case, the destination's
// exact spelling is not among the entries, and the one entry equal to it
// ignoring case is the file. Matching device and inode numbers prove
// nothing (union and network volumes report one pair for different files).
//
// The plan is taken over: the files of its entries move into the changes.
//
// `progress`, where given, counts one step for each entry that needs no
// lookup on disk; with the lookups that `fs` counts, the steps come to the
// number of entries when the check is done.
PlanCheck check_plan(RenamePlan plan, RenameFileSystem& fs, WorkProgress* progress = nullptr);

struct BatchResult {
    std::size_t done = 0;
    std::optional<Error> error;  // what stopped the batch
    // Whether the failed rename left its file at neither its old name nor
    // its new one, which the error says: the batch's record must stay, so
    // that the next start finds the file.
    bool left_astray = false;
    // The renamed files whose new name the volume keeps in another
    // spelling (spelled_otherwise()), which the report lists.
    std::vector<std::string> spelled_otherwise;
};

// Renames in order and stops at the first failure; renames before it stay.
// Where `files` is given, it receives, for each rename done, what the file
// is at its new name, read after the rename: the one lookup more per file
// that lets an undo tell the file from another one put there later. Where
// the file system can read beside its renames, a second thread reads them
// a few renames behind, so the renames do not wait for the reads.
BatchResult apply_changes(const std::vector<Change>& changes, RenameFileSystem& fs,
                          std::vector<FileIdentity>* files = nullptr);

// Text of a path for a message, as the user is shown names.
std::string path_for_message(std::string_view path);

// The error of a rename from `from` to `to` that the system refused with
// `error`, naming both paths.
Error rename_error(SystemError error, const std::string& from, const std::string& to);

// The texts of the batch's messages.
namespace messages {
// `heading`, a blank line, then each of `lines` on a line of its own: a
// message that lists paths or rows.
std::string heading_and_lines(const char* heading, const std::vector<Text>& lines);
inline constexpr char NO_FILES[] = "No files selected.";
inline constexpr char NO_CHANGES[] = "No filename changes were generated.";
std::string invalid_names(const std::vector<Text>& rows);
std::string conflicts(const std::vector<Text>& paths);
std::string cannot_check(const std::vector<Text>& lines);
std::string confirm(std::size_t count);
std::string renamed(std::size_t count);
// The report of renames done, some of them spelled otherwise on the volume.
std::string renamed_otherwise(std::size_t count, const std::vector<std::string>& lines);
// Where a failed rename left its file, and that the record stays.
std::string left_astray(const std::string& where);
std::string stopped(std::size_t done, const Error& error);
}  // namespace messages

}  // namespace quorvane
