#include "core/path_sort.hpp"

#include <algorithm>
#include <cstdint>

#include "base/memory.hpp"
#include "base/packed_strings.hpp"
#include "base/threads.hpp"
#include "core/name_rules.hpp"

namespace quorvane {
namespace {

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

}  // namespace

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

}  // namespace quorvane
