#include "core/working_list.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "core/name_rules.hpp"
#include "base/memory.hpp"
#include "base/threads.hpp"

namespace quorvane {
namespace {

// Lists shorter than this are worked on one thread: starting a second one
// would cost more than it saves.
constexpr std::size_t PARALLEL_FROM = 20'000;

// One listed file in the sort: its sort key, its place in the listing, and
// eight bytes of the key packed for a fast comparison.
struct SortEntry {
    std::uint64_t head;
    const char* key;
    std::uint32_t length;
    std::uint32_t index;

    // The order of the keys alone, for merging sorted parts.
    friend bool operator<(const SortEntry& a, const SortEntry& b)
    {
        return std::string_view(a.key, a.length) < std::string_view(b.key, b.length);
    }
};

// The eight bytes of a key from `offset` packed big-endian, zeros past its
// end: as keys hold no NUL byte, the packed values order as the bytes do.
std::uint64_t head_at(const SortEntry& entry, std::size_t offset)
{
    std::uint64_t head = 0;
    for (std::size_t b = offset; b < offset + 8; ++b) {
        head = (head << 8) | (b < entry.length ? static_cast<unsigned char>(entry.key[b]) : 0u);
    }
    return head;
}

// Sorts by key, and by place in the listing among equal keys, eight bytes
// at a time: the entries are sorted by their first eight bytes, then each
// run of entries that agree on them by their next eight, and so on. Paths of
// one folder share long beginnings, which a comparison of whole keys would
// read again and again.
void sort_by_key(std::vector<SortEntry>& entries)
{
    struct Run {
        std::size_t begin;
        std::size_t end;
        std::size_t offset;
    };
    std::vector<Run> runs{{0, entries.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        const auto begin = entries.begin() + static_cast<std::ptrdiff_t>(run.begin);
        const auto end = entries.begin() + static_cast<std::ptrdiff_t>(run.end);
        bool longer = false;
        for (auto entry = begin; entry != end; ++entry) {
            entry->head = head_at(*entry, run.offset);
            longer = longer || entry->length > run.offset + 8;
        }
        std::sort(begin, end, [](const SortEntry& a, const SortEntry& b) {
            return a.head != b.head ? a.head < b.head : a.index < b.index;
        });
        if (!longer) {
            continue;  // every key ends here: equal heads are equal keys
        }
        for (std::size_t k = run.begin; k < run.end;) {
            std::size_t next = k + 1;
            while (next < run.end && entries[next].head == entries[k].head) {
                ++next;
            }
            if (next - k > 1) {
                runs.push_back({k, next, run.offset + 8});
            }
            k = next;
        }
    }
}

// One part of the listing, filtered and keyed: its sort entries, the sort
// keys of its kept files that they point into, and the stem key of every
// file of the part, empty for a file left out.
struct SortedPart {
    std::vector<SortEntry> entries;
    PackedStrings<> sort_keys;
    PackedStrings<std::uint32_t> stem_keys;
};

// Filters and sorts the files [begin, end) of the listing.
void sort_part(const PathList& listed, std::size_t begin, std::size_t end,
               std::string_view needle_key, SortedPart& part)
{
    // Room for every key at once: lower-casing rarely makes a name longer,
    // and room that is never written costs no memory, so the buffers are
    // not copied as they grow.
    std::size_t path_bytes = 0;
    for (std::size_t i = begin; i < end; ++i) {
        path_bytes += listed.below_root(i).size();
    }
    part.sort_keys.reserve(end - begin, path_bytes + path_bytes / 8);
    part.stem_keys.reserve(end - begin, path_bytes);
    std::vector<std::uint32_t> kept;
    reserve_in_huge_pages(kept, end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const std::string_view stem = stem_bytes(listed.name(i));
        part.stem_keys.write_with(stem.size(),
                                  [&](std::string& key) { append_lower_sort_key(key, stem); });
        if (part.stem_keys.written().find(needle_key) == std::string_view::npos) {
            part.stem_keys.unwrite();
        } else {
            const std::string_view path = listed.below_root(i);
            part.sort_keys.write_with(path.size(),
                                      [&](std::string& key) { append_lower_sort_key(key, path); });
            part.sort_keys.end_string();
            kept.push_back(static_cast<std::uint32_t>(i));
        }
        part.stem_keys.end_string();
    }
    reserve_in_huge_pages(part.entries, kept.size());
    part.entries.resize(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::string_view key = part.sort_keys[k];
        part.entries[k] = {0, key.data(), static_cast<std::uint32_t>(key.size()), kept[k]};
    }
    sort_by_key(part.entries);
}

// The files of `listed` that pass the needle, ordered by the lower-cased path
// below the list's root (the folder part all paths share); equal keys keep the listing
// order. Large listings are split in two halves that are filtered, keyed and
// sorted on both cores, then merged (a stable merge keeps the first half's
// entries first among equals).
WorkingList sorted_matching(const PathList& listed, TextView needle)
{
    const std::string needle_key = lower_key(needle);
    SortedPart first;
    SortedPart second;
    const std::size_t half = run_on_both_cores(
        listed.size(), PARALLEL_FROM,
        [&](std::size_t split) { sort_part(listed, split, listed.size(), needle_key, second); },
        [&](std::size_t split) { sort_part(listed, 0, split, needle_key, first); });
    std::vector<SortEntry> merged;
    reserve_in_huge_pages(merged, first.entries.size() + second.entries.size());
    merged.resize(first.entries.size() + second.entries.size());
    std::merge(first.entries.begin(), first.entries.end(), second.entries.begin(),
               second.entries.end(), merged.begin());

    // The paths and their stem keys are copied in their new order, side by
    // side on both cores.
    WorkingList list{PathList(std::string(listed.root())), {}};
    const auto copy_paths = [&] {
        std::size_t rest_bytes = 0;
        for (const SortEntry& entry : merged) {
            rest_bytes += listed.below_root(entry.index).size();
        }
        list.files.reserve(merged.size(), rest_bytes);
        for (const SortEntry& entry : merged) {
            list.files.push_below_root(listed.below_root(entry.index));
        }
    };
    const auto copy_keys = [&] {
        list.keys.reserve(merged.size(), first.stem_keys.text().size() +
                                             second.stem_keys.text().size() + merged.size());
        for (const SortEntry& entry : merged) {
            list.keys.append_key(entry.index < half ? first.stem_keys[entry.index]
                                                    : second.stem_keys[entry.index - half]);
        }
    };
    run_on_both_cores(
        merged.size(), PARALLEL_FROM, [&](std::size_t) { copy_paths(); },
        [&](std::size_t) { copy_keys(); });
    return list;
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

StemKeys StemKeys::of(const PathList& files)
{
    StemKeys keys;
    keys.keys_.reserve(files.size(), 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        keys.append_name(files.name(i));
    }
    return keys;
}

void StemKeys::append_name(std::string_view name)
{
    keys_.write_with(name.size() + 1, [&](std::string& key) {
        append_lower_sort_key(key, stem_bytes(name));
        key.push_back('\0');
    });
    keys_.end_string();
}

void StemKeys::append_key(std::string_view key)
{
    keys_.write(key);
    keys_.write(std::string_view("", 1));
    keys_.end_string();
}

std::string_view StemKeys::key(std::size_t i) const
{
    std::string_view key = keys_[i];
    key.remove_suffix(1);  // its NUL
    return key;
}

void StemKeys::reserve(std::size_t entries, std::size_t bytes) { keys_.reserve(entries, bytes); }

std::vector<char> StemKeys::containing(std::string_view needle_key) const
{
    if (needle_key.empty()) {
        return std::vector<char>(size(), 1);
    }
    std::vector<char> kept(size(), 0);
    if (needle_key.find('\0') != std::string_view::npos) {
        return kept;  // no stem holds a NUL
    }
    // One pass over all keys: after a hit, the search goes on at the next
    // entry, since one hit decides an entry.
    const std::string_view all = keys_.text();
    const std::span<const std::size_t> ends = keys_.ends();
    auto entry = ends.begin();
    for (std::size_t at = all.find(needle_key); at != std::string_view::npos;) {
        // Hits come in order, so the entry is found by walking on; that is
        // one pass over the ends in all, whether the hits are many or few.
        while (*entry <= at) {
            ++entry;
        }
        kept[static_cast<std::size_t>(entry - ends.begin())] = 1;
        at = all.find(needle_key, *entry);
    }
    return kept;
}

void StemKeys::keep(const std::vector<char>& kept) { keys_.keep(kept); }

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
        return Error{NOT_A_FOLDER, std::string(STATUS_NOT_A_FOLDER)};
    }
    const std::string folder = listed_folder(trimmed);
    if (!has_whole_root(folder) || !is_existing_folder(folder)) {
        return Error{NOT_A_FOLDER, std::string(STATUS_NOT_A_FOLDER)};
    }
    const Result<PathList> listed = list_files(folder, walk, progress);
    if (!listed && listed.error().kind == WORK_STOPPED) {
        return listed.error();
    }
    if (!listed) {
        return Error{CANNOT_READ_FOLDER, "Cannot read folder: " + listed.error().message};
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

Result<std::vector<std::size_t>> selected_indices(std::size_t file_count,
                                                  std::span<const std::pair<int, int>> ranges)
{
    std::vector<std::size_t> selected;
    if (ranges.empty()) {
        reserve_in_huge_pages(selected, file_count);
        selected.resize(file_count);
        std::iota(selected.begin(), selected.end(), std::size_t{0});
        return selected;
    }
    std::size_t count = 0;
    for (const auto& [first, last] : ranges) {
        if (first < 0 || last < first || static_cast<std::size_t>(last) >= file_count) {
            return Error{LIST_OUT_OF_STEP,
                         "The file list no longer matches the files found. Scan the folder again."};
        }
        count += static_cast<std::size_t>(last - first) + 1;
    }
    reserve_in_huge_pages(selected, count);
    for (const auto& [first, last] : ranges) {
        for (auto row = static_cast<std::size_t>(first); row <= static_cast<std::size_t>(last);
             ++row) {
            selected.push_back(row);
        }
    }
    return selected;
}

std::vector<FilePath> files_at(const PathList& files, const std::vector<std::size_t>& positions)
{
    std::vector<FilePath> picked;
    picked.reserve(positions.size());
    for (const std::size_t i : positions) {
        picked.push_back(files[i]);
    }
    return picked;
}

std::string matching_status(std::size_t count)
{
    return std::to_string(count) + " matching file(s)";
}

}  // namespace quorvane
