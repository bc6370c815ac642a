#include "core/rename_plan.hpp"

#include <cstring>
#include <unordered_set>

namespace quorvane {
namespace {

// Text of a path for a message: its bytes as UTF-8, undecodable ones shown
// as replacement characters.
std::string path_for_message(const std::string& path) { return to_display_utf8(decode_name(path)); }

std::string joined_lines(const char* heading, const std::vector<Text>& lines)
{
    std::string text = heading;
    text += "\n";
    for (const Text& line : lines) {
        text += "\n";
        text += to_display_utf8(line);
    }
    return text;
}

}  // namespace

Result<RenamePlan> build_plan(const std::vector<FilePath>& files, const NameRule& rule)
{
    RenamePlan plan;
    plan.reserve(files.size());
    std::uint64_t sequence = 0;
    for (const FilePath& file : files) {
        Result<Text> new_name = rule(file, ++sequence);
        if (!new_name) {
            return new_name.error();
        }
        plan.push_back({file, std::move(new_name).value()});
    }
    return plan;
}

Text preview_row(const PlanEntry& entry)
{
    return decode_name(entry.file.name()) + U"  ->  " + entry.new_name;
}

PlanCheck check_plan(const RenamePlan& plan, RenameFileSystem& fs)
{
    PlanCheck check;
    for (const PlanEntry& entry : plan) {
        if (!is_valid_file_name(entry.new_name)) {
            check.verdict = PlanCheck::Verdict::InvalidNames;
            check.listed.push_back(preview_row(entry));
            if (check.listed.size() == MAX_LISTED) {
                break;
            }
        }
    }
    if (check.verdict == PlanCheck::Verdict::InvalidNames) {
        return check;
    }

    // Destinations by their path keys, so that the set compares them by
    // path equality.
    std::unordered_set<std::string> destinations;
    destinations.reserve(plan.size());
    std::vector<Change> changes;
    for (const PlanEntry& entry : plan) {
        const std::string& from = entry.file.native();
        std::string to = join_path(entry.file.folder(), encode_name(entry.new_name));
        const bool conflict =
            !destinations.insert(path_key(to)).second ||
            (fs.exists(to) && !paths_equal(to, from) && !fs.same_entry(to, from));
        if (conflict) {
            check.verdict = PlanCheck::Verdict::Conflicts;
            if (check.listed.size() < MAX_LISTED) {
                check.listed.push_back(decode_name(to));
            }
        } else if (check.verdict == PlanCheck::Verdict::Ready && to != from) {
            changes.push_back({entry.file, FilePath(std::move(to))});
        }
    }
    if (check.verdict == PlanCheck::Verdict::Ready) {
        if (changes.empty()) {
            check.verdict = PlanCheck::Verdict::NoChanges;
        }
        check.changes = std::move(changes);
    }
    return check;
}

BatchResult apply_changes(const std::vector<Change>& changes, RenameFileSystem& fs)
{
    BatchResult result;
    for (const Change& change : changes) {
        if (const int error = fs.rename(change.from.native(), change.to.native())) {
            result.error = Error{Error::Code::RenameFailed,
                                 std::string(std::strerror(error)) + " (error " +
                                     std::to_string(error) + "): '" +
                                     path_for_message(change.from.native()) + "' -> '" +
                                     path_for_message(change.to.native()) + "'"};
            return result;
        }
        ++result.done;
    }
    return result;
}

namespace messages {

std::string invalid_names(const std::vector<Text>& rows)
{
    return joined_lines("Rename cancelled: invalid new name.", rows);
}

std::string conflicts(const std::vector<Text>& paths)
{
    return joined_lines("Rename cancelled: destination name conflict detected.", paths);
}

std::string confirm(std::size_t count) { return "Rename " + std::to_string(count) + " file(s)?"; }

std::string renamed(std::size_t count) { return "Renamed " + std::to_string(count) + " file(s)."; }

std::string stopped(std::size_t done, const Error& error)
{
    return "Rename stopped after " + std::to_string(done) + " file(s).\n\n" + error.message;
}

}  // namespace messages

}  // namespace quorvane
