#pragma once

// A list of file paths in a few large buffers: the leading bytes all paths
// share (the scanned folder) once, and the rest of each path one after the
// other. A million paths then take about the bytes of their text, not a
// string object and a heap block each, and a pass over the list reads
// memory in order.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.hpp"

namespace quorvane {

// Keeps the entries of a buffer of byte strings, entry i ending at ends[i],
// whose flag in `kept` is set, in order, moving their bytes up in place.
void keep_entries(std::string& bytes, std::vector<std::size_t>& ends,
                  const std::vector<char>& kept);

class PathList {
public:
    PathList() = default;
    // A list whose paths all begin with `root`: leading bytes that are all
    // folder part (a folder_prefix_length), so no name begins in them.
    explicit PathList(std::string root) : root_(std::move(root)) {}
    PathList(std::initializer_list<FilePath> files);
    explicit PathList(const std::vector<FilePath>& files);

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    // The bytes every path begins with, and the rest of path i after them.
    std::string_view root() const { return root_; }
    std::string_view below_root(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(rests_).substr(begin, ends_[i] - begin);
    }
    // The last component of path i.
    std::string_view name(std::size_t i) const;
    // Path i as a path text of its own.
    FilePath operator[](std::size_t i) const;
    std::vector<FilePath> to_vector() const;

    // Adds a path; it must begin with root().
    void push_back(std::string_view path);
    // Adds the path root() + `rest`.
    void push_below_root(std::string_view rest);
    // Adds the path `prefix` + `name`; `prefix` must begin with root().
    void push_joined(std::string_view prefix, std::string_view name);
    // Adds the paths of `other`, whose root must be this list's.
    void append(const PathList& other);
    void pop_back();
    void reserve(std::size_t paths, std::size_t rest_bytes);
    // Keeps the paths whose flag in `kept` (one for each path) is set, in
    // order, moving their bytes up in place.
    void keep(const std::vector<char>& kept);

private:
    // Room for `paths` more paths of `rest_bytes` bytes below the root, in
    // huge pages once the buffers are that large.
    void make_room(std::size_t paths, std::size_t rest_bytes);

    std::string root_;
    std::string rests_;
    std::vector<std::size_t> ends_;  // where the rest of each path ends in rests_
};

}  // namespace quorvane
