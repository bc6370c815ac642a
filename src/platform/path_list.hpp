#pragma once

// A list of file paths in a few large buffers: the leading bytes all paths
// share (the scanned folder) once, and the rest of each path one after the
// other (PackedStrings).

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/packed_strings.hpp"
#include "platform/paths.hpp"

namespace quorvane {

class PathList {
public:
    PathList() = default;
    // A list whose paths all begin with `root`: leading bytes that are all
    // folder part (a folder_prefix_length), so no name begins in them.
    explicit PathList(std::string root) : root_(std::move(root)) {}
    PathList(std::initializer_list<FilePath> files);
    explicit PathList(const std::vector<FilePath>& files);

    std::size_t size() const { return rests_.size(); }
    bool empty() const { return rests_.empty(); }

    // The bytes every path begins with, and the rest of path i after them.
    std::string_view root() const { return root_; }
    std::string_view below_root(std::size_t i) const { return rests_[i]; }
    // The last component of path i.
    std::string_view name(std::size_t i) const;
    // Path i as a path text of its own.
    FilePath operator[](std::size_t i) const;
    std::vector<FilePath> to_vector() const;

    // Adds a path; it must begin with root().
    void push_back(std::string_view path);
    // Adds the path root() + `rest`.
    void push_below_root(std::string_view rest) { rests_.push_back(rest); }
    // Adds the path `prefix` + `name`; `prefix` must begin with root().
    void push_joined(std::string_view prefix, std::string_view name);
    // Adds the paths of `other`, whose root must be this list's.
    void append(const PathList& other) { rests_.append(other.rests_); }
    void pop_back() { rests_.pop_back(); }
    // Room for `paths` paths of `rest_bytes` bytes below the root in all.
    void reserve(std::size_t paths, std::size_t rest_bytes) { rests_.reserve(paths, rest_bytes); }
    // Keeps the paths whose flag in `kept` (one for each path) is set, in
    // order, moving their bytes up in place.
    void keep(const std::vector<char>& kept) { rests_.keep(kept); }

private:
    std::string root_;
    // The rest of each path after the root.
    PackedStrings<> rests_;
};

}  // namespace quorvane
