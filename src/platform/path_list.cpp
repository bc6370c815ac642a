#include "platform/path_list.hpp"
#include "base/memory.hpp"

#include <algorithm>
#include <cstring>

namespace quorvane {
namespace {

// The last `c` in `bytes`, or nullptr. A preview asks for the name of every
// path; glibc's memrchr looks at many bytes at a time.
const char* last_of(std::string_view bytes, char c)
{
#if defined(__GLIBC__)
    return static_cast<const char*>(::memrchr(bytes.data(), c, bytes.size()));
#else
    const std::size_t at = bytes.rfind(c);
    return at == std::string_view::npos ? nullptr : bytes.data() + at;
#endif
}

}  // namespace

PathList::PathList(std::initializer_list<FilePath> files)
{
    for (const FilePath& file : files) {
        push_back(file.native());
    }
}

PathList::PathList(const std::vector<FilePath>& files)
{
    for (const FilePath& file : files) {
        push_back(file.native());
    }
}

std::string_view PathList::name(std::size_t i) const
{
    const std::string_view rest = below_root(i);
    const char* slash = last_of(rest, PATH_SEPARATOR);
    return slash == nullptr ? rest : rest.substr(static_cast<std::size_t>(slash - rest.data()) + 1);
}

FilePath PathList::operator[](std::size_t i) const
{
    const std::string_view rest = below_root(i);
    std::string path;
    path.reserve(root_.size() + rest.size());
    path += root_;
    path += rest;
    return FilePath(std::move(path));
}

std::vector<FilePath> PathList::to_vector() const
{
    std::vector<FilePath> files;
    files.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        files.push_back((*this)[i]);
    }
    return files;
}

void PathList::push_back(std::string_view path) { push_below_root(path.substr(root_.size())); }

void PathList::push_below_root(std::string_view rest)
{
    make_room(1, rest.size());
    rests_ += rest;
    ends_.push_back(rests_.size());
}

void PathList::append(const PathList& other)
{
    make_room(other.ends_.size(), other.rests_.size());
    const std::size_t offset = rests_.size();
    rests_ += other.rests_;
    for (const std::size_t end : other.ends_) {
        ends_.push_back(offset + end);
    }
}

void PathList::push_joined(std::string_view prefix, std::string_view name)
{
    const std::string_view folder = prefix.substr(root_.size());
    make_room(1, folder.size() + name.size());
    rests_ += folder;
    rests_ += name;
    ends_.push_back(rests_.size());
}

void PathList::make_room(std::size_t paths, std::size_t rest_bytes)
{
    make_room_in_huge_pages(ends_, paths);
    make_room_in_huge_pages(rests_, rest_bytes);
}

void PathList::pop_back()
{
    ends_.pop_back();
    rests_.resize(ends_.empty() ? 0 : ends_.back());
}

void PathList::reserve(std::size_t paths, std::size_t rest_bytes)
{
    reserve_in_huge_pages(ends_, paths);
    reserve_in_huge_pages(rests_, rest_bytes);
}

void keep_entries(std::string& bytes, std::vector<std::size_t>& ends, const std::vector<char>& kept)
{
    std::size_t write = 0;
    std::size_t begin = 0;
    std::size_t entries = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::size_t end = ends[i];
        if (kept[i]) {
            if (write != begin) {
                std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                          bytes.begin() + static_cast<std::ptrdiff_t>(end),
                          bytes.begin() + static_cast<std::ptrdiff_t>(write));
            }
            write += end - begin;
            ends[entries++] = write;
        }
        begin = end;
    }
    bytes.resize(write);
    ends.resize(entries);
}

void PathList::keep(const std::vector<char>& kept) { keep_entries(rests_, ends_, kept); }

}  // namespace quorvane
