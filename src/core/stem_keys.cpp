#include "core/stem_keys.hpp"

#include "core/name_rules.hpp"
#include "platform/text.hpp"

namespace quorvane {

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

}  // namespace quorvane
