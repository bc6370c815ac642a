#include "platform/file_system.hpp"

#include "platform/prefetch.hpp"
#include "platform/paths.hpp"
#include "platform/system_error.hpp"
#include "platform/threads.hpp"

namespace quorvane {
namespace {

// A path inside `folder`, for locating the folder itself.
std::string inside(const std::string& folder)
{
    return folder.empty() ? std::string("x") : join_path(folder, "x");
}

// What is at `path`, named relative to its folder as `folder` opens it. A
// folder that cannot be opened fails the lookup of each of its names, with
// its own error; one that does not exist holds nothing.
Lookup look_up_in(OpenFolder& folder, const std::string& path)
{
    const OpenFolder::Located entry = folder.locate(path);
    if (!entry.folder.is_open()) {
        return Lookup::of_error(entry.error);
    }
    return Lookup::of_error(system_rename_calls().look_up(entry.folder, entry.name));
}

// Looks up paths[begin, end) with `look_up` into `found`, counting each
// lookup (in batches, as two threads may count at once), until `progress`
// asks to stop.
template <class LookUp>
void look_up_range(LookUp look_up, const std::vector<const std::string*>& paths, std::size_t begin,
                   std::size_t end, std::vector<Lookup>& found, WorkProgress* progress)
{
    StepBatch counted(progress);
    for (std::size_t i = begin; i < end && !stop_requested(progress); ++i) {
        // Each lookup pushes the paths out of the cache: their texts are
        // asked for ahead, and before that the strings that hold them.
        if (i + 2 * PREFETCH_AHEAD < end) {
            prefetch(paths[i + 2 * PREFETCH_AHEAD]);
        }
        if (i + PREFETCH_AHEAD < end) {
            prefetch(paths[i + PREFETCH_AHEAD]->data());
        }
        found[i] = look_up(*paths[i]);
        counted.step();
    }
}

// Below this many lookups a second thread costs more than it saves.
constexpr std::size_t LOOKUPS_FOR_TWO_THREADS = 1024;

// What a lookup of the second thread gives where its own folder cannot be
// opened (no descriptor left, say): the path is looked up again through the
// batch's folder, so that the answer is the one a single thread gives. No
// system error number is negative.
const Lookup ASK_AGAIN{Lookup::Outcome::Failed, SystemError(-1)};

}  // namespace

Lookup Lookup::of_error(SystemError error)
{
    if (!error) {
        return present();
    }
    return error.is_no_such_entry() ? absent() : Lookup{Outcome::Failed, error};
}

std::vector<Lookup> RenameFileSystem::exist_each(const std::vector<const std::string*>& paths,
                                                 WorkProgress* progress)
{
    std::vector<Lookup> found(paths.size());
    look_up_range([this](const std::string& path) { return exists(path); }, paths, 0, paths.size(),
                  found, progress);
    return found;
}

Lookup SystemFileSystem::exists(const std::string& path) { return look_up_in(folder_, path); }

std::vector<Lookup> SystemFileSystem::exist_each(const std::vector<const std::string*>& paths,
                                                 WorkProgress* progress)
{
    const auto in = [](OpenFolder& folder) {
        return [&folder](const std::string& path) { return look_up_in(folder, path); };
    };
    std::vector<Lookup> found(paths.size());
    // Each thread writes its own part of `found`.
    const std::size_t half = run_on_both_cores(
        paths.size(), LOOKUPS_FOR_TWO_THREADS,
        [&](std::size_t split) {
            OpenFolder own_folder;
            const auto look_up = [&own_folder](const std::string& path) {
                const OpenFolder::Located entry = own_folder.locate(path);
                if (!entry.folder.is_open()) {
                    return ASK_AGAIN;
                }
                return Lookup::of_error(system_rename_calls().look_up(entry.folder, entry.name));
            };
            look_up_range(look_up, paths, split, paths.size(), found, progress);
        },
        [&](std::size_t split) { look_up_range(in(folder_), paths, 0, split, found, progress); });
    for (std::size_t i = half; i < paths.size(); ++i) {
        if (found[i] == ASK_AGAIN) {
            found[i] = stop_requested(progress) ? Lookup::absent() : look_up_in(folder_, *paths[i]);
        }
    }
    return found;
}

Result<std::vector<std::string>> SystemFileSystem::entries(const std::string& folder)
{
    const OpenFolder::Located located = folder_.locate(inside(folder));
    if (!located.folder.is_open()) {
        return Error{Error::Code::CannotReadFolder, located.error.describe()};
    }
    return folder_entries(located.folder);
}

NameLimit SystemFileSystem::name_limit(const std::string& folder)
{
    const OpenFolder::Located located = folder_.locate(inside(folder));
    return located.folder.is_open() ? quorvane::name_limit(located.folder) : NameLimit{};
}

// Runs `rename` on the two names within the open folder of `from`; `to`
// must lie in the same folder.
template <class Rename>
SystemError SystemFileSystem::in_one_folder(const std::string& from, const std::string& to,
                                            Rename rename)
{
    const std::string_view folder = folder_of(from);
    const std::string_view to_folder = folder_of(to);
    if (!paths_equal(folder, to_folder)) {
        return OTHER_FOLDER_ERROR;
    }
    const OpenFolder::Located source = folder_.locate(from, folder);
    if (!source.folder.is_open()) {
        return source.error;
    }
    const OpenFolder::Located destination = folder_.locate(to, to_folder);
    return rename(source.folder, source.name, destination.name);
}

SystemError SystemFileSystem::rename(const std::string& from, const std::string& to)
{
    return in_one_folder(from, to, [](const FolderHandle& folder, const char* a, const char* b) {
        return rename_without_replacing(folder, a, b);
    });
}

SystemError SystemFileSystem::change_spelling(const std::string& from, const std::string& to)
{
    return in_one_folder(from, to, [](const FolderHandle& folder, const char* a, const char* b) {
        return quorvane::change_spelling(folder, a, b);
    });
}

std::vector<FileIdentity> RenameFileSystem::identity_each(
    const std::vector<const std::string*>& paths, WorkProgress* progress)
{
    std::vector<FileIdentity> found(paths.size());
    StepBatch counted(progress);
    for (std::size_t i = 0; i < paths.size() && !stop_requested(progress); ++i) {
        found[i] = identity(*paths[i]);
        counted.step();
    }
    return found;
}

FileIdentity SystemFileSystem::identity(const std::string& path)
{
    const OpenFolder::Located entry = folder_.locate(path);
    return entry.folder.is_open() ? file_identity(entry.folder, entry.name) : FileIdentity{};
}

SystemError RenameFileSystem::remove_empty_file(const std::string&) { return NO_SAFE_RENAME_ERROR; }

SystemError SystemFileSystem::remove_empty_file(const std::string& path)
{
    const OpenFolder::Located entry = folder_.locate(path);
    if (!entry.folder.is_open()) {
        return entry.error;
    }
    const FileIdentity found = file_identity(entry.folder, entry.name);
    if (found.kind == FileIdentity::Kind::Unknown) {
        // Why it could not be read: gone, say.
        const SystemError error = system_rename_calls().look_up(entry.folder, entry.name);
        return error ? error : ENTRY_EXISTS_ERROR;
    }
    if (found.kind != FileIdentity::Kind::File || found.size != 0) {
        return ENTRY_EXISTS_ERROR;
    }
    return system_rename_calls().unlink(entry.folder, entry.name);
}

std::optional<FileIdentity> SystemFileSystem::identity_beside(const std::string& path)
{
    const OpenFolder::Located entry = beside_renames_.locate(path);
    if (!entry.folder.is_open()) {
        return std::nullopt;
    }
    return file_identity(entry.folder, entry.name);
}

}  // namespace quorvane
