#pragma once

// Renaming a file within its folder, never replacing an existing entry.

#include <cstdint>
#include <functional>
#include <string>

namespace quorvane {

// Who an entry is: the same device, inode and link count under two names
// means one entry reached through a file system that ignores letter case.
struct EntryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t links = 0;
};

// The system calls the rename is made of, on entries named relative to a
// folder handle (AT_FDCWD for paths). Each gives 0 or an error number. The
// program uses system_rename_calls(); tests replace single calls to make
// them fail.
struct RenameCalls {
    // Renames unless something exists at the destination (renameat2 with
    // RENAME_NOREPLACE).
    std::function<int(int folder, const char* from, const char* to)> rename_no_replace;
    std::function<int(int folder, const char* from, const char* to)> link;
    std::function<int(int folder, const char* name)> unlink;
    // The plain rename, which replaces an existing destination.
    std::function<int(int folder, const char* from, const char* to)> rename;
    // Who the entry is, without following a link.
    std::function<int(int folder, const char* name, EntryIdentity& identity)> identify;
};
const RenameCalls& system_rename_calls();

// The folder handle meaning "names are paths".
extern const int PATHS;

// Whether something exists at `name` (a broken link counts). A lookup that
// fails counts as nothing there.
bool entry_exists(int folder, const char* name, const RenameCalls& calls = system_rename_calls());

// Whether `a` and `b` are two names of one entry that has a single link,
// which is how a file system that ignores case shows one file under two
// spellings. Hard links (more than one link) are never the same entry here.
bool same_entry(int folder, const char* a, const char* b,
                const RenameCalls& calls = system_rename_calls());

// Renames `from` to `to` in `folder`; never replaces an existing entry, so a
// file that appears at `to` meanwhile makes the rename fail with EEXIST.
// Gives 0 or the error number.
//
// The atomic no-replace rename comes first. Where the file system refuses
// that flag, a hard link to the new name and the removal of the old name
// (also atomic and never replacing). Where hard links are refused too, an
// existence check right before a plain rename. When the destination exists
// because it is the file itself under another case, the file is renamed in
// place.
int rename_without_replacing(int folder, const char* from, const char* to,
                             const RenameCalls& calls = system_rename_calls());

// The folder of the entries a batch works on, kept open between calls.
// Naming entries relative to an open folder spares the kernel a walk of the
// whole path for every call, and keeps every call in the folder that was
// first reached, even if the path comes to lead elsewhere.
class OpenFolder {
public:
    OpenFolder() = default;
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    struct Located {
        int folder;
        const char* name;  // points into the path given to locate
    };
    // The folder handle and the name within it for `path`, opening its
    // folder unless that is the one open already. Where the folder cannot
    // be opened, the path itself, relative to PATHS.
    Located locate(const std::string& path);

private:
    std::string path_;
    int handle_ = -1;
};

}  // namespace quorvane
