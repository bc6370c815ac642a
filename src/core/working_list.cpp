#include "core/working_list.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

#include "core/name_rules.hpp"

namespace quorvane {
namespace {

// One listed file in the sort: the first eight bytes of its key packed for a
// fast comparison, the rest of the key, and the file's place in the listing.
// Keys hold no NUL byte, so padding a short head with zeros keeps the order.
struct SortEntry {
    std::uint64_t head;
    const char* rest;
    std::uint32_t rest_length;
    std::uint32_t index;

    friend bool operator<(const SortEntry& a, const SortEntry& b)
    {
        if (a.head != b.head) {
            return a.head < b.head;
        }
        const int order = std::memcmp(a.rest, b.rest, std::min(a.rest_length, b.rest_length));
        return order != 0 ? order < 0 : a.rest_length < b.rest_length;
    }
};

// Filters and sorts the files [begin, end) of the listing: the sort keys
// live in `arena`, which must outlive the entries.
std::vector<SortEntry> sort_part(const std::vector<FilePath>& listed, std::size_t begin,
                                 std::size_t end, std::size_t prefix_length,
                                 const StemMatcher& matcher, std::string& arena)
{
    std::vector<std::uint32_t> kept;
    std::vector<std::size_t> key_ends;
    for (std::size_t i = begin; i < end; ++i) {
        const FilePath& file = listed[i];
        if (matcher.matches_bytes(file.name())) {
            append_lower_sort_key(arena, std::string_view(file.native()).substr(prefix_length));
            kept.push_back(static_cast<std::uint32_t>(i));
            key_ends.push_back(arena.size());
        }
    }
    std::vector<SortEntry> entries(kept.size());
    std::size_t key_begin = 0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::size_t length = key_ends[k] - key_begin;
        const std::size_t head_length = std::min<std::size_t>(length, 8);
        std::uint64_t head = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            head = (head << 8) |
                   (b < head_length ? static_cast<unsigned char>(arena[key_begin + b]) : 0u);
        }
        entries[k] = {head, arena.data() + key_begin + head_length,
                      static_cast<std::uint32_t>(length - head_length), kept[k]};
        key_begin = key_ends[k];
    }
    std::stable_sort(entries.begin(), entries.end());
    return entries;
}

// The files of `listed` that pass the needle, ordered by the lower-cased path
// below the folder part (all paths share it); equal keys keep the listing
// order. Large listings are split in two halves that are filtered, keyed and
// sorted on both cores, then merged (a stable merge keeps the first half's
// entries first among equals).
std::vector<FilePath> sorted_matching(std::vector<FilePath> listed, std::size_t prefix_length,
                                      TextView needle)
{
    const StemMatcher matcher(needle);
    constexpr std::size_t PARALLEL_FROM = 20'000;
    const std::size_t half = listed.size() >= PARALLEL_FROM ? listed.size() / 2 : listed.size();

    std::string first_arena;
    std::string second_arena;
    std::vector<SortEntry> first;
    std::vector<SortEntry> second;
    {
        std::jthread helper;
        if (half < listed.size()) {
            helper = std::jthread([&] {
                second = sort_part(listed, half, listed.size(), prefix_length, matcher,
                                   second_arena);
            });
        }
        first = sort_part(listed, 0, half, prefix_length, matcher, first_arena);
    }
    std::vector<SortEntry> merged(first.size() + second.size());
    std::merge(first.begin(), first.end(), second.begin(), second.end(), merged.begin());

    std::vector<FilePath> files;
    files.reserve(merged.size());
    for (const SortEntry& entry : merged) {
        files.push_back(std::move(listed[entry.index]));
    }
    return files;
}

}  // namespace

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

Result<std::vector<FilePath>> scan_files(TextView folder_text, Walk walk, TextView needle,
                                         WorkProgress* progress)
{
    const TextView trimmed = trim_blanks(folder_text);
    // A blank text would read as the current folder of the process, which is
    // never what the user meant.
    if (trimmed.empty()) {
        return Error{Error::Code::NotAFolder, std::string(STATUS_NOT_A_FOLDER)};
    }
    const std::string folder = folder_path(trimmed);
    if (!is_existing_folder(folder)) {
        return Error{Error::Code::NotAFolder, std::string(STATUS_NOT_A_FOLDER)};
    }
    Result<std::vector<FilePath>> listed = list_files(folder, walk, progress);
    if (!listed && listed.error().code == Error::Code::Stopped) {
        return listed.error();
    }
    if (!listed) {
        return Error{Error::Code::CannotReadFolder,
                     "Cannot read folder: " + listed.error().message};
    }
    return sorted_matching(std::move(listed.value()), folder_prefix_length(folder), needle);
}

void keep_matching(std::vector<FilePath>& files, TextView needle)
{
    if (needle.empty()) {
        return;
    }
    const StemMatcher matcher(needle);
    std::erase_if(files, [&](const FilePath& file) { return !matcher.matches_bytes(file.name()); });
}

std::size_t display_start(std::string_view folder, const FilePath& file)
{
    const std::string_view path = file.native();
    if (paths_equal(folder, path)) {
        return NAMES_THE_FILE;
    }
    if (folder.empty()) {
        // The current folder is an ancestor of every relative path, and a
        // path below it is written relative to it already.
        return 0;
    }
    const std::size_t below = folder_prefix_length(folder);
    if (path.size() > below && path[below - 1] == PATH_SEPARATOR &&
        paths_equal(folder, path.substr(0, folder.size()))) {
        return below;
    }
    return 0;
}

std::string_view display_name(std::string_view folder, const FilePath& file)
{
    const std::size_t start = display_start(folder, file);
    return start == NAMES_THE_FILE ? std::string_view(".")
                                   : std::string_view(file.native()).substr(start);
}

Result<std::vector<FilePath>> selected_files(const std::vector<FilePath>& files,
                                             std::span<const int> selected_rows)
{
    if (selected_rows.empty()) {
        return files;
    }
    std::vector<FilePath> selected;
    selected.reserve(selected_rows.size());
    for (const int row : selected_rows) {
        if (row < 0 || static_cast<std::size_t>(row) >= files.size()) {
            return Error{Error::Code::ListOutOfStep,
                         "The file list no longer matches the files found. Scan the folder again."};
        }
        selected.push_back(files[static_cast<std::size_t>(row)]);
    }
    return selected;
}

std::string matching_status(std::size_t count)
{
    return std::to_string(count) + " matching file(s)";
}

}  // namespace quorvane
