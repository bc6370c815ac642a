#pragma once

// The file system a batch of renames works on, behind an interface so that
// the batch can be tested against one that fails anywhere.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/work_progress.hpp"
#include "platform/file_identity.hpp"
#include "platform/rename.hpp"
#include "platform/system_error.hpp"

namespace quorvane {

// What a lookup of a path found. Only the system's "no such entry" proves
// that nothing is there; a lookup that fails for any other reason (no right
// to search the folder, an error of the volume, a folder that cannot be
// opened) proves neither that the name is free nor that it is taken.
struct Lookup {
    enum class Outcome : unsigned char { Absent, Present, Failed };
    Outcome outcome = Outcome::Absent;
    SystemError error;  // Failed: the system's error

    static Lookup absent() { return {}; }
    static Lookup present() { return {Outcome::Present, {}}; }
    // The lookup whose system call gave `error` (none: something is there).
    static Lookup of_error(SystemError error);

    bool found() const { return outcome == Outcome::Present; }
    bool failed() const { return outcome == Outcome::Failed; }
    bool operator==(const Lookup&) const = default;
};

// What the batch asks of the file system. Paths name entries in one folder
// each; the folder part of a path is everything before its last separator.
class RenameFileSystem {
public:
    virtual ~RenameFileSystem() = default;
    // What exists at `path`.
    virtual Lookup exists(const std::string& path) = 0;
    // What exists at each of `paths` (found[i] for paths[i]), each looked
    // up as exists() does it, in any order and possibly several at once.
    // Each lookup counts as one step of `progress`; once it asks to stop,
    // the paths not yet looked up count as absent. This one looks them up
    // one after another through exists().
    virtual std::vector<Lookup> exist_each(const std::vector<const std::string*>& paths,
                                           WorkProgress* progress);
    // The names in the folder `folder` (a folder_of result), "." and ".."
    // left out.
    virtual Result<std::vector<std::string>> entries(const std::string& folder) = 0;
    // The longest name that the folder `folder` takes.
    virtual NameLimit name_limit(const std::string& folder) = 0;
    // Renames within a folder, never replacing; no error or the system's.
    virtual SystemError rename(const std::string& from, const std::string& to) = 0;
    // Gives the file at `from` the spelling `to`, which the caller has found
    // to name the file itself on a volume that ignores case; no error or the
    // system's.
    virtual SystemError change_spelling(const std::string& from, const std::string& to) = 0;
    // What the entry at `path` is, without following a link; Kind::Unknown
    // where nothing can be read there. A batch reads it of each file right
    // after renaming it, so that an undo can tell that file from another one
    // put at its name since.
    virtual FileIdentity identity(const std::string& path) = 0;
    // What is at each of `paths` (found[i] for paths[i]), each read as
    // identity() reads it, one after another. Each counts as one step of
    // `progress`; once it asks to stop, the paths not yet read give
    // Kind::Unknown.
    virtual std::vector<FileIdentity> identity_each(const std::vector<const std::string*>& paths,
                                                    WorkProgress* progress);
    // Whether the file at `path` is a placeholder of the process whose
    // placeholder_token() is `token`: a name reserved by a rename (on
    // volumes whose rename goes through a placeholder), holding
    // placeholder_text(token) exactly. The default knows none.
    virtual bool is_placeholder(const std::string& path, std::uint64_t token);
    // Whether renames in `folder` reserve their new name with a
    // placeholder (renames_through_placeholders()), on which volumes alone
    // an empty file can be one, cut short before its text. The default
    // says no.
    virtual bool renames_through_placeholders(const std::string& folder);
    // Removes the placeholder of `token` at `path`, left by a rename that a
    // crash cut short. Anything else there is left, with
    // ENTRY_EXISTS_ERROR. The default removes nothing and gives
    // NO_SAFE_RENAME_ERROR.
    virtual SystemError remove_placeholder(const std::string& path, std::uint64_t token);
    // Removes the name `path` of a file that `other`, in the same folder,
    // names too (one_file_under_both): a rename through a hard link that a
    // crash cut short between its two steps. Anything else at `path` is
    // left, with ENTRY_EXISTS_ERROR. The default removes nothing and gives
    // NO_SAFE_RENAME_ERROR.
    virtual SystemError remove_second_name(const std::string& path, const std::string& other);
    // Whether identity_beside() may run on one other thread while this file
    // system renames. A batch then reads each renamed file's identity there,
    // a few renames behind, so that its renames do not wait for the reads.
    virtual bool reads_beside_renames() const { return false; }
    // What identity() reads, read beside the renames; nothing where that
    // cannot be read there this time (the folder could not be opened a
    // second time, with no descriptor left, say), which identity() then
    // reads once the renames have ended.
    virtual std::optional<FileIdentity> identity_beside(const std::string& path)
    {
        return identity(path);
    }
    // Runs work(fs, i) for each i below `count`, in any order and possibly
    // several at once, on threads of their own, `fs` being a file system for
    // the thread that runs the item (this one on the calling thread): for
    // work of a few lookups per item, such as what a batch learns of each of
    // its folders. Once `progress` (which may be absent) asks to stop, the
    // items not yet begun are left out. This one runs them one after
    // another here.
    virtual void run_each(std::size_t count,
                          const std::function<void(RenameFileSystem& fs, std::size_t i)>& work,
                          const WorkProgress* progress);
};

// The file system of this machine. Every path it is given lies in one
// folder with the others of its batch, which it keeps open and names every
// entry relative to.
class SystemFileSystem final : public RenameFileSystem {
public:
    Lookup exists(const std::string& path) override;
    // A long list is looked up by two threads, each with a folder of its own
    // open: lookups, unlike renames, run side by side in one folder. While
    // the lookups wait for the volume, more threads join, up to
    // MAX_WAITS_IN_FLIGHT (waiting_work.hpp), so that many waits overlap.
    std::vector<Lookup> exist_each(const std::vector<const std::string*>& paths,
                                   WorkProgress* progress) override;
    Result<std::vector<std::string>> entries(const std::string& folder) override;
    NameLimit name_limit(const std::string& folder) override;
    SystemError rename(const std::string& from, const std::string& to) override;
    SystemError change_spelling(const std::string& from, const std::string& to) override;
    // One lookup of the name in the open folder, the one the renames go
    // through (fstatat(2) on POSIX).
    FileIdentity identity(const std::string& path) override;
    bool is_placeholder(const std::string& path, std::uint64_t token) override;
    bool renames_through_placeholders(const std::string& folder) override;
    SystemError remove_placeholder(const std::string& path, std::uint64_t token) override;
    SystemError remove_second_name(const std::string& path, const std::string& other) override;
    // Through a handle of its own on each folder, which no rename uses.
    bool reads_beside_renames() const override { return true; }
    std::optional<FileIdentity> identity_beside(const std::string& path) override;
    // Read as exist_each looks up.
    std::vector<FileIdentity> identity_each(const std::vector<const std::string*>& paths,
                                            WorkProgress* progress) override;
    // One thread while the work does not wait; while it waits, more, each
    // with a SystemFileSystem of its own.
    void run_each(std::size_t count,
                  const std::function<void(RenameFileSystem& fs, std::size_t i)>& work,
                  const WorkProgress* progress) override;

private:
    template <class Rename>
    SystemError in_one_folder(const std::string& from, const std::string& to, Rename rename);

    OpenFolder folder_;
    OpenFolder beside_renames_;
};

}  // namespace quorvane
