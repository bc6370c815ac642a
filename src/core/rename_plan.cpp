/*
 * Pairs each file with the name a rule gives it, and renders such a pair as a preview row. The row
 * has two makers, one in code points and one straight into display text; both must give the same
 * text, so a change to one belongs in the other.
 */
#include "core/rename_plan.hpp"

#include <algorithm>
#include <utility>

#include "core/name_rules.hpp"
#include "platform/system_error.hpp"

namespace quorvane {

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
        // The path is moved only here, after the rule has read the name out of it.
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
    // Cutting while the name is still code points keeps the cut from splitting a UTF-8 sequence.
    if (is_too_long(new_name)) {
        append_shown(out, new_name.substr(0, PREVIEW_CUT));
        append_plain(out, to_display_utf8(TOO_LONG_MARKER));
    } else {
        append_shown(out, new_name);
    }
}

}  // namespace quorvane
