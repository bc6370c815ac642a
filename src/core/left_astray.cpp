#include "core/left_astray.hpp"

#include <algorithm>
#include <vector>

#include "platform/rename_steps.hpp"
#include "platform/text.hpp"

namespace quorvane {
namespace {

std::string quoted(const std::string& path)
{
    return "'" + to_display_utf8(decode_name(path)) + "'";
}

std::optional<std::string> left_under_temporary(const Change& change, RenameFileSystem& fs)
{
    const std::string folder(change.from.folder());
    const Result<std::vector<std::string>> names = fs.entries(folder);
    if (!names) {
        return std::nullopt;
    }
    const auto spelled = [&](std::string_view name) {
        return std::find(names->begin(), names->end(), name) != names->end();
    };
    if (spelled(change.from.name()) || spelled(change.to.name())) {
        return std::nullopt;
    }
    const std::uint64_t process = process_id();
    for (const std::string& name : *names) {
        if (is_temporary_name_of(name, change.from.name(), process) ||
            is_temporary_name_of(name, change.to.name(), process)) {
            const std::string path = change.from.native().substr(0, change.from.native().size() -
                                                                        change.from.name().size()) +
                                     name;
            return quoted(change.from.native()) + " is now named " + quoted(path) + ".";
        }
    }
    return std::nullopt;
}

std::optional<std::string> left_under_both_names(const Change& change, RenameFileSystem& fs)
{
    const FileIdentity old_name = fs.identity(change.from.native());
    const FileIdentity new_name = fs.identity(change.to.native());
    if (!one_file_under_both(old_name, new_name)) {
        return std::nullopt;
    }
    return quoted(change.from.native()) + " is now also named " + quoted(change.to.native()) +
           ": both names lead to the one file.";
}

}  // namespace

std::optional<std::string> where_left(const Change& change, RenameFileSystem& fs)
{
    return change.kind == Change::Kind::Respelling ? left_under_temporary(change, fs)
                                                   : left_under_both_names(change, fs);
}

}  // namespace quorvane
