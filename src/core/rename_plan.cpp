#include "core/rename_plan.hpp"

#include <algorithm>
#include <utility>

#include "core/name_rules.hpp"
#include "platform/system_error.hpp"

namespace quorvane {
std::string path_for_message(std::string_view path) { return to_display_utf8(decode_name(path)); }

Result<RenamePlan> build_plan(std::vector<FilePath> files, const NameRule& rule)
{
    // The files move into the plan, so a batch of many files copies no path.
    RenamePlan plan;
    plan.reserve(files.size());
    std::uint64_t sequence = 0;
    for (FilePath& file : files) {
        Result<Text> new_name = rule(file.name(), ++sequence);
        if (!new_name) {
            return new_name.error();
        }
        plan.push_back({std::move(file), std::move(new_name).value()});
    }
    return plan;
}

Text preview_row(const PlanEntry& entry)
{
    Text row = decode_name(entry.file.name()) + U"  ->  ";
    if (is_too_long(entry.new_name)) {
        return row.append(TextView(entry.new_name).substr(0, PREVIEW_CUT)).append(TOO_LONG_MARKER);
    }
    return row += entry.new_name;
}

namespace {

constexpr std::string_view ROW_ARROW = "  ->  ";

}  // namespace

void append_shown_preview_row(ShownText& out, std::string_view name, TextView new_name)
{
    append_shown_name(out, name);
    append_plain(out, ROW_ARROW);
    if (is_too_long(new_name)) {
        append_shown(out, new_name.substr(0, PREVIEW_CUT));
        append_plain(out, to_display_utf8(TOO_LONG_MARKER));
    } else {
        append_shown(out, new_name);
    }
}

namespace messages {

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
    std::string text = renamed(count) + "\n\nThe volume keeps another spelling of these new names:";
    for (const std::string& line : lines) {
        text += "\n" + line;
    }
    return text;
}

std::string left_astray(const std::string& where)
{
    return where + "\n\nThe batch's record stays, and the next start asks about it.";
}

std::string stopped(std::size_t done, const Error& error)
{
    return "Rename stopped after " + std::to_string(done) + " file(s).\n\n" + error.message;
}

}  // namespace messages

}  // namespace quorvane
