#pragma once

// Renaming a file within its folder, never replacing an existing entry, on
// entries named relative to an open folder.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/folder_handle.hpp"
#include "platform/paths.hpp"
#include "platform/system_error.hpp"

namespace quorvane {

// A file made to reserve a name, holding placeholder_text(), and what it
// was when it was made.
struct Placeholder {
    SystemHandle file;  // kept open while the name is reserved
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t file_number = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
};

// The system calls the rename is made of, on entries named relative to a
// folder handle. Each gives no error or the system's. The program uses
// system_rename_calls(); tests replace single calls to make them fail, or
// to act as another program would between two of them.
struct RenameCalls {
    // Renames unless something exists at the destination (renameat2 with
    // RENAME_NOREPLACE).
    std::function<SystemError(const FolderHandle& folder, const char* from, const char* to)>
        rename_no_replace;
    std::function<SystemError(const FolderHandle& folder, const char* from, const char* to)> link;
    std::function<SystemError(const FolderHandle& folder, const char* name)> unlink;
    // The plain rename, which replaces an existing destination.
    std::function<SystemError(const FolderHandle& folder, const char* from, const char* to)> rename;
    // Whether anything is found at `name`, without following a link.
    std::function<SystemError(const FolderHandle& folder, const char* name)> look_up;
    // Creates `name` only if nothing is there (open(2) with O_CREAT |
    // O_EXCL), writes this process's placeholder_text() into it and fills
    // in `made`, its descriptor open.
    std::function<SystemError(const FolderHandle& folder, const char* name, Placeholder& made)>
        create_placeholder;
    // Whether the entry at `name` is still the placeholder `made`: the same
    // file, unchanged, so that no other program has put a file of its own
    // there or written into it.
    std::function<bool(const FolderHandle& folder, const char* name, const Placeholder& made)>
        is_placeholder;
};
const RenameCalls& system_rename_calls();

// What every placeholder of this process holds, so that a file at a name is
// known for one beyond doubt, whatever a volume keeps of its times: a line
// that says what it is, with a number chosen at random once per process
// (placeholder_token()), which a batch's record keeps.
std::uint64_t placeholder_token();
std::string placeholder_text(std::uint64_t token);

// Whether the regular file `name` in `folder` holds exactly `bytes` (a
// placeholder's text: a few dozen bytes, or none).
bool file_holds(const FolderHandle& folder, const char* name, std::string_view bytes);

// Whether renames in `folder` reserve their new name with a placeholder:
// the volume refuses both the no-replace rename and hard links, as a probe
// file under a name of this process's own ("quorvane-probe-PID-N", made and
// removed here) shows. A placeholder is empty between its creation and the
// writing of its text; only on such a volume can an empty file be one.
bool renames_through_placeholders(const FolderHandle& folder,
                                  const RenameCalls& calls = system_rename_calls());

// Renames `from` to `to` in `folder`; never replaces an existing entry, so
// anything found at `to`, even the file itself under another spelling on a
// volume that ignores case, makes the rename fail with ENTRY_EXISTS_ERROR.
// Gives no error or the one that stopped it.
//
// The atomic no-replace rename comes first. Where the file system refuses
// that flag, a hard link to the new name and the removal of the old name
// (also atomic and never replacing). Where hard links are refused too (FAT
// and exFAT volumes through FUSE), the new name is reserved by creating it
// exclusively, and the plain rename replaces that placeholder only while it
// is still the program's own and unchanged: a name that another
// program takes first, or a placeholder it writes into, stops the rename,
// and a name the volume cannot store is refused before the file is touched.
// What remains open is the moment between the last look at the placeholder
// and the rename. A volume that cannot create exclusively either gives
// NO_SAFE_RENAME_ERROR, and nothing is renamed.
SystemError rename_without_replacing(const FolderHandle& folder, const char* from, const char* to,
                                     const RenameCalls& calls = system_rename_calls());

// Gives the file `from` the spelling `to`, which the caller has found to be
// the same file on a volume that ignores case, so that nothing else can be
// replaced. A direct rename first; where it fails or leaves the spelling on
// disk unchanged, through a temporary_name() unique in the folder, each step
// with rename_without_replacing. When the second step fails the first is
// undone; where that fails too, the file stays under the temporary name,
// which the caller finds by is_temporary_name_of(). The spelling on disk is checked after either route: a volume that
// does not keep it (one that stores every name in lower case, say) gives
// SPELLING_NOT_KEPT_ERROR, the file under its old name. Gives no error or
// the one that stopped it.
SystemError change_spelling(const FolderHandle& folder, const char* from, const char* to,
                            const RenameCalls& calls = system_rename_calls());

// The temporary name that a change of spelling gives the file `name` on
// its way, `number` telling apart those of one process: the name itself
// followed by ".quorvane-renaming-PID-N", visible beside the file's other
// names, so that a file left under it is found by its own name. The short
// form keeps only the first few characters of the name, for a name too long
// to take the ending.
std::string temporary_name(std::string_view name, std::uint64_t process, unsigned number,
                           bool short_form = false);
// Whether the entry `entry` is a temporary name, in either form, that the
// process `process` gave the file `name`; or any file, with no name.
bool is_temporary_name_of(std::string_view entry, std::string_view name, std::uint64_t process);
bool is_temporary_name(std::string_view entry, std::uint64_t process);

// The names in `folder`, "." and ".." left out.
Result<std::vector<std::string>> folder_entries(const FolderHandle& folder);

// How a volume measures the length of a name: in bytes (most POSIX file
// systems), or in UTF-16 units (FAT, exFAT and NTFS, and Windows itself),
// where a name of 255 units can take up to 765 bytes of UTF-8.
enum class NameUnit { Bytes, Utf16Units };
inline constexpr std::size_t NO_NAME_LIMIT = static_cast<std::size_t>(-1);
struct NameLimit {
    std::size_t length = NO_NAME_LIMIT;
    NameUnit unit = NameUnit::Bytes;
    // Whether the volume keeps names as UTF-16 behind a POSIX system, so
    // that a name that is not well-formed UTF-8 cannot be stored (one such
    // volume reports it renamed, then cannot list the folder again).
    bool unicode_only = false;
};

// The longest name that `folder` takes. On POSIX in bytes (fpathconf(3)
// with _PC_NAME_MAX, which Linux answers from statfs(2)'s f_namelen),
// except on volumes known to count UTF-16 units; where the system names no
// limit, NO_NAME_LIMIT.
NameLimit name_limit(const FolderHandle& folder);

// The folder of the entries a batch works on, kept open between calls.
// Every entry is named relative to this handle: the kernel does not walk the
// whole path for every call, and every call stays in the folder that was
// opened and checked, even if the path comes to lead elsewhere.
class OpenFolder {
public:
    struct Located {
        const FolderHandle& folder;  // not open when it could not be opened
        SystemError error;           // why not
        const char* name;            // points into the path given to locate
    };
    // The folder handle and the name within it for `path`, opening its
    // folder unless that is the one open already. A folder that cannot be
    // opened gives no open handle and the error: nothing falls back to
    // naming entries by whole paths. On POSIX systems a folder whose path
    // is longer than the system takes is opened a part at a time, each
    // relative to the one before, as the scan reached it.
    Located locate(const std::string& path) { return locate(path, folder_of(path)); }
    // The same for a path whose folder_of is known to be `folder`.
    Located locate(const std::string& path, std::string_view folder);

private:
    std::string path_;
    FolderHandle handle_;
    SystemError error_;
    bool tried_ = false;
};

}  // namespace quorvane
