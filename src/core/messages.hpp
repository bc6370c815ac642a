#pragma once

// Every text the engine shows the user, in one place: the lines over long
// work, the questions and reports of a batch, an undo and a recovery, and
// why a rename or a record failed. Paths in them are shown as names are
// (path_for_message), so a name cannot hide what it is in a message either.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/system_error.hpp"
#include "platform/text.hpp"

namespace quorvane {

// Text of a path for a message, as the user is shown names.
std::string path_for_message(std::string_view path);

namespace messages {

// `heading`, a blank line, then each of `lines` on a line of its own: a
// message that lists paths or rows.
std::string heading_and_lines(const char* heading, const std::vector<Text>& lines);

// What long work is doing, the line over its progress.
inline constexpr char PREPARING_RENAMES[] = "Preparing the renames…";
inline constexpr char CHECKING_NAMES[] = "Checking the new names…";
inline constexpr char READING_FILES[] = "Reading the files…";
inline constexpr char RENAMING[] = "Renaming…";
inline constexpr char CHECKING_FILES[] = "Checking the files…";
inline constexpr char RENAMING_BACK[] = "Renaming back…";
inline constexpr char KEEPING_AS_IS[] = "Keeping the files as they are…";
inline constexpr char LOOKING_FOR_FILES[] = "Looking for the files of an unfinished batch…";
inline constexpr char LOOKING_FOR_BATCHES[] = "Looking for unfinished batches…";
inline constexpr char STOPPED_BY_USER[] = "Stopped by the user.";

// The status line: before the first scan, after a scan of no folder, and
// after a refresh.
inline constexpr char STATUS_START[] = "Select a folder to begin";
inline constexpr char STATUS_NOT_A_FOLDER[] = "Select a valid folder";
std::string matching_files(std::size_t count);
// A folder that the scan could not list, with the system's reason.
std::string cannot_read_folder(const std::string& reason);
// The rows an action was given no longer match the list.
inline constexpr char LIST_OUT_OF_STEP_TEXT[] =
    "The file list no longer matches the files found. Scan the folder again.";

// A count setting that is no number; `label` names the setting.
std::string not_a_number(std::string_view label, TextView text);

// A batch: what its check refused, its question, its report.
inline constexpr char NO_FILES[] = "No files selected.";
inline constexpr char NO_CHANGES[] = "No filename changes were generated.";
std::string invalid_names(const std::vector<Text>& rows);
std::string conflicts(const std::vector<Text>& paths);
std::string cannot_check(const std::vector<Text>& lines);
std::string confirm(std::size_t count);
std::string renamed(std::size_t count);
// The report of renames done, some of them spelled otherwise on the volume.
std::string renamed_otherwise(std::size_t count, const std::vector<std::string>& lines);
std::string stopped(std::size_t done, const Error& error);
// A rename from `from` to `to` that the volume refused.
std::string rename_failed(SystemError error, std::string_view from, std::string_view to);

// Where a failed rename left its file, and that the record stays.
std::string left_astray(const std::string& where);
// The lines of left_astray(): a file under a temporary name, under both of
// its names, or whose new name the volume spells otherwise.
std::string now_named(std::string_view path, std::string_view temporary);
std::string now_also_named(std::string_view path, std::string_view second);
std::string spelled_as(std::string_view path, std::string_view spelled);

// The undo.
inline constexpr char NOTHING_TO_UNDO[] = "Nothing to undo.";
std::string undo_cancelled(const std::vector<Text>& paths);
std::string undo_cannot_check(const std::vector<Text>& lines);
std::string undo_confirm(std::size_t count);
std::string restored(std::size_t count);
std::string undo_stopped(std::size_t done, const Error& error);

// The records of running batches.
std::string not_recorded(SystemError error);
std::string not_forgotten(const std::string& record, SystemError error);
std::string unreadable(const std::string& record, const std::string& reason);
// Why a record could not be used.
inline constexpr char RECORD_ENDS_EARLY[] = "The record ends early.";
inline constexpr char NOT_A_RECORD[] = "The file is not a record of a batch.";
inline constexpr char RECORD_CHECKSUM[] =
    "The record is damaged or incomplete: its checksum does not match.";
inline constexpr char RECORD_HEADER[] = "The record is damaged: its header does not add up.";
inline constexpr char RECORD_TRAILING[] = "The record is damaged: bytes follow its last entry.";
std::string record_too_new(std::uint64_t version);
std::string record_entry_damaged(std::size_t entry);
std::string folder_gone(const std::string& folder);
std::string folder_not_looked_up(const std::string& folder, SystemError error);
// Added to a reason: the record could not be set aside either.
std::string not_set_aside(SystemError error);

// The recovery of a batch that did not finish.
std::string unfinished(std::uint64_t announced, const std::string& folder, std::size_t renamed);
std::string unfinished_taking_back(std::uint64_t announced, const std::string& folder,
                                   std::size_t back);
std::string empty_left(const std::string& path);
std::string not_kept(const std::string& folder, const Error& error);
std::string placeholder_not_removed(const std::string& placeholder, SystemError error);
std::string second_name_not_removed(const std::string& first, const std::string& second,
                                    SystemError error);

}  // namespace messages

}  // namespace quorvane
