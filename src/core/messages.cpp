/*
 * Builds the texts shown for a scan, a batch, its undo, its records and its recovery. The
 * functions keep no state: each makes a new string from its arguments. Paths pass through
 * path_for_message, names and typed text through to_display_utf8, and system errors through their
 * describe(). Arguments that are already sentences, such as a reason or an Error's message, are
 * put in unchanged, so the caller must have made them fit to show.
 */
#include "core/messages.hpp"

namespace quorvane {

// The bytes are decoded first, since the display form is made from code points. The result is for
// reading only: it may differ from the path's bytes, so it must not be used to open or rename a
// file.
std::string path_for_message(std::string_view path) { return to_display_utf8(decode_name(path)); }

namespace messages {
namespace {

// Appended piece by piece: GCC 12 at -O3 takes "'" + text for an
// overlapping copy and warns (-Wrestrict).
std::string quoted(std::string_view path)
{
    std::string text = "'";
    text += path_for_message(path);
    text += '\'';
    return text;
}

}  // namespace

// The lines are turned into their display form here, so callers pass the names as they are.
// Heading H with lines a and b gives "H", an empty line, "a", "b", with no line break at the end;
// with no lines, the heading and one line break remain.
std::string heading_and_lines(const char* heading, const std::vector<Text>& lines)
{
    std::string text = heading;
    text += "\n";
    for (const Text& line : lines) {
        text += "\n";
        text += to_display_utf8(line);
    }
    return text;
}

std::string matching_files(std::size_t count)
{
    return std::to_string(count) + " matching file(s)";
}

std::string cannot_read_folder(const std::string& reason)
{
    return "Cannot read folder: " + reason;
}

std::string not_a_number(std::string_view label, TextView text)
{
    // The label is copied into a string because a string_view cannot be joined to a literal with
    // +. The rejected text is quoted, so that an empty entry or stray spaces can be seen.
    return std::string(label) + " is not a number: \"" + to_display_utf8(text) + "\"";
}

std::string invalid_names(const std::vector<Text>& rows)
{
    return heading_and_lines("Rename cancelled: invalid new name.", rows);
}

std::string conflicts(const std::vector<Text>& paths)
{
    return heading_and_lines("Rename cancelled: destination name conflict detected.", paths);
}

std::string cannot_check(const std::vector<Text>& lines)
{
    return heading_and_lines("Rename cancelled: cannot check the new name.", lines);
}

std::string confirm(std::size_t count) { return "Rename " + std::to_string(count) + " file(s)?"; }

std::string renamed(std::size_t count) { return "Renamed " + std::to_string(count) + " file(s)."; }

std::string renamed_otherwise(std::size_t count, const std::vector<std::string>& lines)
{
    // These lines are finished UTF-8 sentences, as spelled_as makes them, so they are not
    // converted again as heading_and_lines would do. They follow the colon directly, without an
    // empty line.
    std::string text = renamed(count) + "\n\nThe volume keeps another spelling of these new names:";
    for (const std::string& line : lines) {
        text += "\n" + line;
    }
    return text;
}

std::string stopped(std::size_t done, const Error& error)
{
    // `done` is printed as given and should count the renames made before the stop, not the size
    // of the batch.
    return "Rename stopped after " + std::to_string(done) + " file(s).\n\n" + error.message;
}

std::string rename_failed(SystemError error, std::string_view from, std::string_view to)
{
    // The system's errors are given with their number, which a search
    // finds; the program's own have none worth showing.
    const std::string number =
        error.is_program_error() ? "" : " (error " + std::to_string(error.code()) + ")";
    // Reads as reason, number, then 'old' -> 'new'. For one of the program's own errors `number`
    // is empty, and the colon follows the reason at once.
    return error.describe() + number + ": " + quoted(from) + " -> " + quoted(to);
}

std::string left_astray(const std::string& where)
{
    // `where` has to be a whole sentence with its paths already in display form, such as now_named
    // or now_also_named returns.
    return where + "\n\nThe batch's record stays, and the next start asks about it.";
}

std::string now_named(std::string_view path, std::string_view temporary)
{
    // The order of the arguments matters: the name the file had comes first, the one it has now
    // second.
    return quoted(path) + " is now named " + quoted(temporary) + ".";
}

std::string now_also_named(std::string_view path, std::string_view second)
{
    return quoted(path) + " is now also named " + quoted(second) +
           ": both names lead to the one file.";
}

std::string spelled_as(std::string_view path, std::string_view spelled)
{
    return quoted(path) + " is named " + quoted(spelled) + ".";
}

std::string undo_cancelled(const std::vector<Text>& paths)
{
    return heading_and_lines("Undo cancelled: files changed since the batch.", paths);
}

std::string undo_cannot_check(const std::vector<Text>& lines)
{
    return heading_and_lines("Undo cancelled: cannot check the names.", lines);
}

std::string undo_confirm(std::size_t count)
{
    return "Undo the last batch: rename " + std::to_string(count) + " file(s) back?";
}

std::string restored(std::size_t count)
{
    return "Restored " + std::to_string(count) + " file(s).";
}

std::string undo_stopped(std::size_t done, const Error& error)
{
    return "Undo stopped after " + std::to_string(done) + " file(s).\n\n" + error.message;
}

std::string not_recorded(SystemError error)
{
    return "Rename cancelled: the batch could not be recorded.\n\n" + error.describe();
}

std::string not_forgotten(const std::string& record, SystemError error)
{
    // The record's path stands in the first paragraph and the system's reason in one of its own.
    // The reason comes without an error number, which only rename_failed adds.
    return "The record of a finished batch could not be removed: " + path_for_message(record) +
           "\n\n" + error.describe();
}

std::string unreadable(const std::string& record, const std::string& reason)
{
    return "A record of an unfinished batch could not be read: " + path_for_message(record) +
           "\n\n" + reason;
}

std::string record_too_new(std::uint64_t version)
{
    return "The record was written by a newer version of Quorvane (format " +
           std::to_string(version) + ").";
}

std::string record_entry_damaged(std::size_t entry)
{
    // The entry is printed as passed, with nothing added, so the caller decides whether counting
    // starts at 0 or at 1.
    return "The record is damaged: entry " + std::to_string(entry) + " does not add up.";
}

std::string folder_gone(const std::string& folder)
{
    return "The batch's folder is gone: " + path_for_message(folder);
}

std::string folder_not_looked_up(const std::string& folder, SystemError error)
{
    // Unlike folder_gone, this does not say that the folder is missing: the lookup itself failed,
    // so the system's reason is given.
    return "The batch's folder cannot be looked up: " + path_for_message(folder) + ": " +
           error.describe();
}

std::string not_set_aside(SystemError error)
{
    // Starts with an empty line because it is joined to the end of another message; alone, it
    // would open with blank space and an "It" that refers to nothing.
    return "\n\nIt could not be set aside, and is read again at the next start: " +
           error.describe();
}

std::string unfinished(std::uint64_t announced, const std::string& folder, std::size_t renamed)
{
    // The two counts are separate: with 10 announced and 4 renamed, the text speaks of a batch of
    // 10 and of 4 files with their new name. It ends in a question, so it needs an answer from the
    // user.
    return "A batch of " + std::to_string(announced) + " renames in " + path_for_message(folder) +
           " did not finish: " + std::to_string(renamed) +
           " file(s) have their new name.\n\nRename them back now?";
}

std::string unfinished_taking_back(std::uint64_t announced, const std::string& folder,
                                   std::size_t back)
{
    // Here the count runs the other way from unfinished(): `back` is the number of files at their
    // old name again, not of those still to be taken back.
    return "Taking back a batch of " + std::to_string(announced) + " renames in " +
           path_for_message(folder) + " did not finish: " + std::to_string(back) +
           " file(s) are back at their old name.\n\nFinish taking it back now?";
}

std::string empty_left(const std::string& path)
{
    // Names both possible origins, as the text cannot tell which one is true, and says that the
    // file was left alone.
    return quoted(path) +
           " is an empty file, which the rename in progress may have left to hold that name, or "
           "another program may have made. Quorvane has left it where it is.";
}

std::string not_kept(const std::string& folder, const Error& error)
{
    // The middle paragraph is the error's own message, unchanged; the last tells the user that the
    // question will come again.
    return "The batch in " + path_for_message(folder) + " could not be kept as it is.\n\n" +
           error.message + "\n\nIts record stays, and the next start asks about it again.";
}

std::string placeholder_not_removed(const std::string& placeholder, SystemError error)
{
    return "The placeholder " + path_for_message(placeholder) +
           " could not be removed: " + error.describe();
}

std::string second_name_not_removed(const std::string& first, const std::string& second,
                                    SystemError error)
{
    // `first` is the name whose removal failed, so swapping the two arguments would blame the
    // wrong name.
    return path_for_message(first) + " is also named " + path_for_message(second) +
           ", and the first name could not be removed: " + error.describe();
}

}  // namespace messages

}  // namespace quorvane
