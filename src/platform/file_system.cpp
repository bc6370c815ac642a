#include "platform/file_system.hpp"

#include <memory>
#include <mutex>

#include "base/prefetch.hpp"
#include "base/waiting_work.hpp"
#include "platform/paths.hpp"
#include "platform/system_error.hpp"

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

// Below this many lookups a second thread costs more than it saves, unless
// the lookups wait.
constexpr std::size_t LOOKUPS_FOR_TWO_THREADS = 1024;

// What the threads of one read_each share: the paths, what is read of
// them, and the paths that a helper could not reach.
template <class T>
struct EachRead {
    const std::vector<const std::string*>& paths;
    std::vector<T>& found;
    WorkProgress* progress;
    std::mutex mutex;
    std::vector<std::size_t> again;
};

// Reads what is at the paths of an EachRead, a run of them at a time, on
// one thread: read(folder, name) for each, named relative to the batch's
// folder on the calling thread, to a folder of the reader's own on a
// helper thread. A path whose folder cannot be opened gives
// unopened(error) on the calling thread; a helper leaves it to the calling
// thread (its own folder may fail for want of a descriptor), so that every
// answer is the one a single thread gives.
template <class T, class Read, class Unopened>
class FolderReader {
public:
    FolderReader(EachRead<T>& shared, OpenFolder* batch_folder, Read read, Unopened unopened)
        : shared_(shared), batch_folder_(batch_folder), read_(read), unopened_(unopened)
    {
    }
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;
    ~FolderReader()
    {
        if (!missed_.empty()) {
            const std::lock_guard lock(shared_.mutex);
            shared_.again.insert(shared_.again.end(), missed_.begin(), missed_.end());
        }
    }

    void operator()(std::size_t begin, std::size_t end)
    {
        const std::vector<const std::string*>& paths = shared_.paths;
        OpenFolder& folder = batch_folder_ != nullptr ? *batch_folder_ : own_folder_;
        StepBatch counted(shared_.progress);
        for (std::size_t i = begin; i < end && !stop_requested(shared_.progress); ++i) {
            // Each lookup pushes the paths out of the cache: their texts are
            // asked for ahead, and before that the strings that hold them.
            if (i + 2 * PREFETCH_AHEAD < paths.size()) {
                prefetch(paths[i + 2 * PREFETCH_AHEAD]);
            }
            if (i + PREFETCH_AHEAD < paths.size()) {
                prefetch(paths[i + PREFETCH_AHEAD]->data());
            }
            const OpenFolder::Located entry = folder.locate(*paths[i]);
            if (entry.folder.is_open()) {
                shared_.found[i] = read_(entry.folder, entry.name);
            } else if (batch_folder_ != nullptr) {
                shared_.found[i] = unopened_(entry.error);
            } else {
                missed_.push_back(i);
            }
            counted.step();
        }
    }

private:
    EachRead<T>& shared_;
    OpenFolder* batch_folder_;
    OpenFolder own_folder_;
    Read read_;
    Unopened unopened_;
    std::vector<std::size_t> missed_;
};

// What read(folder, name) gives of each of `paths`, read through
// FolderReaders: many at once where the lookups wait, on both cores from
// LOOKUPS_FOR_TWO_THREADS on where they do not. Once `progress` asks to
// stop, the paths not yet read give T().
template <class T, class Read, class Unopened>
std::vector<T> read_each(OpenFolder& batch_folder, const std::vector<const std::string*>& paths,
                         WorkProgress* progress, Read read, Unopened unopened)
{
    std::vector<T> found(paths.size());
    EachRead<T> shared{paths, found, progress, {}, {}};
    run_waiting_work(paths.size(), LOOKUPS_FOR_TWO_THREADS, progress, [&](bool on_calling_thread) {
        return FolderReader<T, Read, Unopened>(shared, on_calling_thread ? &batch_folder : nullptr,
                                               read, unopened);
    });
    for (const std::size_t i : shared.again) {
        if (!stop_requested(progress)) {
            const OpenFolder::Located entry = batch_folder.locate(*paths[i]);
            found[i] =
                entry.folder.is_open() ? read(entry.folder, entry.name) : unopened(entry.error);
        }
    }
    return found;
}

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
    return read_each<Lookup>(
        folder_, paths, progress,
        [](const FolderHandle& folder, const char* name) {
            return Lookup::of_error(system_rename_calls().look_up(folder, name));
        },
        [](SystemError error) { return Lookup::of_error(error); });
}

Result<std::vector<std::string>> SystemFileSystem::entries(const std::string& folder)
{
    const OpenFolder::Located located = folder_.locate(inside(folder));
    if (!located.folder.is_open()) {
        return Error{CANNOT_READ_FOLDER, located.error.describe()};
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

bool RenameFileSystem::is_placeholder(const std::string&, std::uint64_t) { return false; }

bool RenameFileSystem::renames_through_placeholders(const std::string&) { return false; }

SystemError RenameFileSystem::remove_placeholder(const std::string&, std::uint64_t)
{
    return NO_SAFE_RENAME_ERROR;
}

bool SystemFileSystem::is_placeholder(const std::string& path, std::uint64_t token)
{
    const OpenFolder::Located entry = folder_.locate(path);
    return entry.folder.is_open() && file_holds(entry.folder, entry.name, placeholder_text(token));
}

bool SystemFileSystem::renames_through_placeholders(const std::string& folder)
{
    const OpenFolder::Located opened = folder_.locate(folder, folder);
    return opened.folder.is_open() && quorvane::renames_through_placeholders(opened.folder);
}

SystemError SystemFileSystem::remove_placeholder(const std::string& path, std::uint64_t token)
{
    const OpenFolder::Located entry = folder_.locate(path);
    if (!entry.folder.is_open()) {
        return entry.error;
    }
    // An empty one was cut short before its text, on a volume whose renames
    // make them.
    if (!file_holds(entry.folder, entry.name, placeholder_text(token)) &&
        !(file_holds(entry.folder, entry.name, "") &&
          quorvane::renames_through_placeholders(entry.folder))) {
        // Why it is not one: gone, say, or another file.
        const SystemError error = system_rename_calls().look_up(entry.folder, entry.name);
        return error ? error : ENTRY_EXISTS_ERROR;
    }
    return system_rename_calls().unlink(entry.folder, entry.name);
}

SystemError RenameFileSystem::remove_second_name(const std::string&, const std::string&)
{
    return NO_SAFE_RENAME_ERROR;
}

SystemError SystemFileSystem::remove_second_name(const std::string& path, const std::string& other)
{
    if (!paths_equal(folder_of(path), folder_of(other))) {
        return OTHER_FOLDER_ERROR;
    }
    const OpenFolder::Located entry = folder_.locate(path);
    if (!entry.folder.is_open()) {
        return entry.error;
    }
    const OpenFolder::Located kept = folder_.locate(other, folder_of(path));
    if (!one_file_under_both(file_identity(entry.folder, entry.name),
                             file_identity(kept.folder, kept.name))) {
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

std::vector<FileIdentity> SystemFileSystem::identity_each(
    const std::vector<const std::string*>& paths, WorkProgress* progress)
{
    return read_each<FileIdentity>(
        folder_, paths, progress,
        [](const FolderHandle& folder, const char* name) { return file_identity(folder, name); },
        [](SystemError) { return FileIdentity{}; });
}

void RenameFileSystem::run_each(std::size_t count,
                                const std::function<void(RenameFileSystem&, std::size_t)>& work,
                                const WorkProgress* progress)
{
    for (std::size_t i = 0; i < count && !stop_requested(progress); ++i) {
        work(*this, i);
    }
}

void SystemFileSystem::run_each(std::size_t count,
                                const std::function<void(RenameFileSystem&, std::size_t)>& work,
                                const WorkProgress* progress)
{
    // Each item takes a few lookups, which locally take microseconds: a
    // second thread joins only once they wait.
    run_waiting_work(count, ONLY_WHILE_WAITING, progress, [&](bool on_calling_thread) {
        return [&, own = on_calling_thread ? nullptr : std::make_unique<SystemFileSystem>()](
                   std::size_t begin, std::size_t end) {
            RenameFileSystem& fs = own != nullptr ? *own : *this;
            for (std::size_t i = begin; i < end && !stop_requested(progress); ++i) {
                work(fs, i);
            }
        };
    });
}

}  // namespace quorvane
