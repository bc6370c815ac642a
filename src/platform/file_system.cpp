#include "platform/file_system.hpp"

#include "platform/paths.hpp"
#include "platform/system_error.hpp"

namespace quorvane {
namespace {

bool same_folder(std::string_view a, std::string_view b)
{
    return paths_equal(folder_of(a), folder_of(b));
}

// A path inside `folder`, for locating the folder itself.
std::string inside(const std::string& folder)
{
    return folder.empty() ? std::string("x") : join_path(folder, "x");
}

}  // namespace

bool SystemFileSystem::exists(const std::string& path)
{
    const OpenFolder::Located entry = folder_.locate(path);
    return entry.folder >= 0 && entry_exists(entry.folder, entry.name);
}

Result<std::vector<std::string>> SystemFileSystem::entries(const std::string& folder)
{
    const OpenFolder::Located located = folder_.locate(inside(folder));
    if (located.folder < 0) {
        return Error{Error::Code::CannotReadFolder, system_error_text(located.error)};
    }
    return folder_entries(located.folder);
}

std::size_t SystemFileSystem::name_limit(const std::string& folder)
{
    const OpenFolder::Located located = folder_.locate(inside(folder));
    return located.folder < 0 ? NO_NAME_LIMIT : quorvane::name_limit(located.folder);
}

// Runs `rename` on the two names within the open folder of `from`; `to`
// must lie in the same folder.
template <class Rename>
int SystemFileSystem::in_one_folder(const std::string& from, const std::string& to, Rename rename)
{
    if (!same_folder(from, to)) {
        return OTHER_FOLDER_ERROR;
    }
    const OpenFolder::Located source = folder_.locate(from);
    if (source.folder < 0) {
        return source.error;
    }
    const OpenFolder::Located destination = folder_.locate(to);
    return rename(source.folder, source.name, destination.name);
}

int SystemFileSystem::rename(const std::string& from, const std::string& to)
{
    return in_one_folder(from, to, [](int folder, const char* a, const char* b) {
        return rename_without_replacing(folder, a, b);
    });
}

int SystemFileSystem::change_spelling(const std::string& from, const std::string& to)
{
    return in_one_folder(from, to, [](int folder, const char* a, const char* b) {
        return quorvane::change_spelling(folder, a, b);
    });
}

}  // namespace quorvane
