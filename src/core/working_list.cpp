#include "core/working_list.hpp"

#include "base/threads.hpp"
#include "core/messages.hpp"
#include "core/path_sort.hpp"

namespace quorvane {

TextView trim_blanks(TextView text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_white_space(text[begin])) {
        ++begin;
    }
    while (end > begin && is_white_space(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string listed_folder(TextView folder_text)
{
    return resolved_folder(folder_path(folder_text));
}

Result<WorkingList> scan_list(TextView folder_text, Walk walk, TextView needle,
                              WorkProgress* progress)
{
    const TextView trimmed = trim_blanks(folder_text);
    // A blank text would read as the current folder of the process, which is
    // never what the user meant.
    if (trimmed.empty()) {
        return Error{NOT_A_FOLDER, std::string(messages::STATUS_NOT_A_FOLDER)};
    }
    const std::string folder = listed_folder(trimmed);
    if (!has_whole_root(folder) || !is_existing_folder(folder)) {
        return Error{NOT_A_FOLDER, std::string(messages::STATUS_NOT_A_FOLDER)};
    }
    const Result<PathList> listed = list_files(folder, walk, progress);
    if (!listed && listed.error().kind == WORK_STOPPED) {
        return listed.error();
    }
    if (!listed) {
        return Error{CANNOT_READ_FOLDER, messages::cannot_read_folder(listed.error().message)};
    }
    return sorted_matching(*listed, needle);
}

std::vector<char> keep_matching(WorkingList& list, TextView needle)
{
    if (needle.empty()) {
        return {};
    }
    std::vector<char> kept = list.keys.containing(lower_key(needle));
    // The paths and their keys are narrowed side by side, on both cores.
    run_on_both_cores(
        kept.size(), PARALLEL_FROM, [&](std::size_t) { list.keys.keep(kept); },
        [&](std::size_t) { list.files.keep(kept); });
    return kept;
}

std::size_t display_start(std::string_view folder, std::string_view path, PathStyle style)
{
    if (paths_equal(folder, path, style)) {
        return NAMES_THE_FILE;
    }
    if (folder.empty()) {
        // The current folder is an ancestor of every relative path, and a
        // path below it is written relative to it already.
        return 0;
    }
    // The folder's text, then the separator that follows it where it has
    // none of its own ("C:\" and "D:" have theirs, or need none), then a
    // name: never a second separator, which would make "D:" the ancestor of
    // "D:\a.txt".
    const char sep = separator(style);
    const std::size_t below = folder_prefix_length(folder, style);
    if (path.size() <= below || path[below] == sep ||
        (below > folder.size() && path[folder.size()] != sep)) {
        return 0;
    }
    return paths_equal(folder, path.substr(0, folder.size()), style) ? below : 0;
}

std::string_view display_name(std::string_view folder, const FilePath& file)
{
    const std::size_t start = display_start(folder, file.native());
    return start == NAMES_THE_FILE ? std::string_view(".")
                                   : std::string_view(file.native()).substr(start);
}

std::string matching_status(std::size_t count) { return messages::matching_files(count); }

}  // namespace quorvane
