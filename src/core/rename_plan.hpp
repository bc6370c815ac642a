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

#include "base/result.hpp"
#include "platform/file_system.hpp"
#include "platform/paths.hpp"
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

}  // namespace quorvane
