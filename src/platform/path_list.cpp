/*
 * Splits each added path into the shared root, kept once, and a rest kept in the packed buffer,
 * and puts the two together again when a whole path is asked for.
 */
#include "platform/path_list.hpp"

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

// The root stays empty here, so each rest is a whole path.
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
    // The root ends where a name may begin, so searching the rest is enough: "b/c.txt" below "/a/"
    // has its slash at 1 and gives "c.txt".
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

// The root is cut off by length, not compared; a path shorter than it makes substr throw
// std::out_of_range.
void PathList::push_back(std::string_view path) { push_below_root(path.substr(root_.size())); }

void PathList::push_joined(std::string_view prefix, std::string_view name)
{
    // Both writes go into one string, which end_string closes, so no joined temporary is built.
    rests_.write(prefix.substr(root_.size()));
    rests_.write(name);
    rests_.end_string();
}

}  // namespace quorvane
