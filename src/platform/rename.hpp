#pragma once

// Renaming a file within its folder, never replacing an existing entry, on
// entries named relative to an open folder.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace quorvane {

// The system calls the rename is made of, on entries named relative to a
// folder handle. Each gives 0 or an error number. The program uses
// system_rename_calls(); tests replace single calls to make them fail.
struct RenameCalls {
    // Renames unless something exists at the destination (renameat2 with
    // RENAME_NOREPLACE).
    std::function<int(int folder, const char* from, const char* to)> rename_no_replace;
    std::function<int(int folder, const char* from, const char* to)> link;
    std::function<int(int folder, const char* name)> unlink;
    // The plain rename, which replaces an existing destination.
    std::function<int(int folder, const char* from, const char* to)> rename;
    // Whether anything is found at `name`, without following a link.
    std::function<int(int folder, const char* name)> look_up;
};
const RenameCalls& system_rename_calls();

// Whether something exists at `name` (a broken link counts). A lookup that
// fails counts as nothing there.
bool entry_exists(int folder, const char* name, const RenameCalls& calls = system_rename_calls());

// Renames `from` to `to` in `folder`; never replaces an existing entry, so
// anything found at `to`, even the file itself under another spelling on a
// volume that ignores case, makes the rename fail with EEXIST. Gives 0 or
// the error number.
//
// The atomic no-replace rename comes first. Where the file system refuses
// that flag, a hard link to the new name and the removal of the old name
// (also atomic and never replacing). Where hard links are refused too, a
// lookup right before a plain rename.
int rename_without_replacing(int folder, const char* from, const char* to,
                             const RenameCalls& calls = system_rename_calls());

// Gives the file `from` the spelling `to`, which the caller has found to be
// the same file on a volume that ignores case, so that nothing else can be
// replaced. A direct rename first; where it fails or leaves the spelling on
// disk unchanged, through a temporary name unique in the folder, each step
// with rename_without_replacing. When the second step fails the first is
// undone. Gives 0 or the error number.
int change_spelling(int folder, const char* from, const char* to,
                    const RenameCalls& calls = system_rename_calls());

// The names in `folder`, "." and ".." left out.
Result<std::vector<std::string>> folder_entries(int folder);

// The longest name in bytes that `folder` takes (fpathconf(3) with
// _PC_NAME_MAX, which Linux answers from statfs(2)'s f_namelen). Where the
// system names no limit, NO_NAME_LIMIT.
inline constexpr std::size_t NO_NAME_LIMIT = static_cast<std::size_t>(-1);
std::size_t name_limit(int folder);

// The folder of the entries a batch works on, kept open between calls.
// Every entry is named relative to this handle: the kernel does not walk the
// whole path for every call, and every call stays in the folder that was
// opened and checked, even if the path comes to lead elsewhere.
class OpenFolder {
public:
    OpenFolder() = default;
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    struct Located {
        int folder;        // the open handle, or -1 when it could not be opened
        int error;         // why not, when folder is -1
        const char* name;  // points into the path given to locate
    };
    // The folder handle and the name within it for `path`, opening its
    // folder unless that is the one open already. A folder that cannot be
    // opened gives no handle and the error number: nothing falls back to
    // naming entries by whole paths. On POSIX systems a folder whose path
    // is longer than the system takes is opened a part at a time, each
    // relative to the one before, as the scan reached it.
    Located locate(const std::string& path);
    // The same for a path whose folder_of is known to be `folder`.
    Located locate(const std::string& path, std::string_view folder);

private:
    std::string path_;
    int handle_ = -1;
    int error_ = 0;
};

}  // namespace quorvane
