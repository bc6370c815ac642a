#pragma once

// The keys of the containment test of a working list's files.

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/packed_strings.hpp"
#include "platform/path_list.hpp"

namespace quorvane {

// Each file's stem in full lower case (lower_key form), one entry per file
// of a working list and in its order, all in one buffer: the containment
// test of a whole list is then one pass of a substring search over that
// buffer, instead of decoding and lower-casing every name again.
class StemKeys {
public:
    // The keys of every file's stem, in order.
    static StemKeys of(const PathList& files);

    // Adds the key of the stem of `name` (file-system bytes).
    void append_name(std::string_view name);
    // Adds a key made by append_name before.
    void append_key(std::string_view key);
    std::string_view key(std::size_t i) const;
    std::size_t size() const { return keys_.size(); }
    void reserve(std::size_t entries, std::size_t bytes);

    // For each entry, whether its stem passes the containment test for the
    // match text whose lower_key is `needle_key`; all pass an empty one.
    std::vector<char> containing(std::string_view needle_key) const;
    // Keeps the entries whose flag in `kept` is set, in order.
    void keep(const std::vector<char>& kept);

private:
    // Each key is followed by a NUL, which no name holds, so a match can
    // never reach from one stem into the next.
    PackedStrings<> keys_;
};

}  // namespace quorvane
