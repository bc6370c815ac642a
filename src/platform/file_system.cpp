#include "platform/file_system.hpp"

#include <cerrno>

#include "platform/paths.hpp"

namespace quorvane {
namespace {

bool same_folder(std::string_view a, std::string_view b)
{
    return paths_equal(folder_of(a), folder_of(b));
}

}  // namespace

bool SystemFileSystem::exists(const std::string& path)
{
    const OpenFolder::Located entry = folder_.locate(path);
    return entry_exists(entry.folder, entry.name);
}

// Two paths of different folders are never one entry here: a batch renames
// within folders only.
bool SystemFileSystem::same_entry(const std::string& a, const std::string& b)
{
    if (!same_folder(a, b)) {
        return false;
    }
    const OpenFolder::Located first = folder_.locate(a);
    const OpenFolder::Located second = folder_.locate(b);
    return quorvane::same_entry(first.folder, first.name, second.name);
}

int SystemFileSystem::rename(const std::string& from, const std::string& to)
{
    if (!same_folder(from, to)) {
        return EXDEV;
    }
    const OpenFolder::Located source = folder_.locate(from);
    const OpenFolder::Located destination = folder_.locate(to);
    return rename_without_replacing(source.folder, source.name, destination.name);
}

}  // namespace quorvane
