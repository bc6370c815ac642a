#pragma once

// Paths as text in the platform's form: the separator, path equality, valid
// file names and how a folder text becomes a path. Rules only; nothing here
// touches the file system. Each rule takes the style of the paths it reads,
// the native one unless told: the Windows rules hold on every system, so
// that they are tested where the program is built too.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.hpp"

namespace quorvane {

// Posix: "/" separates, names are bytes compared exactly. Windows: "\\"
// separates ("/" is read as one too), roots are drives and shares, and
// names are compared without regard to letter case.
enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::Windows;
#else
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::Posix;
#endif

// The separator that path texts of `style` are written with.
constexpr char separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }
inline constexpr char PATH_SEPARATOR = separator(NATIVE_PATH_STYLE);

// The path of one file as text in the platform's form: on POSIX the bytes
// the kernel takes, which need not be UTF-8.
class FilePath {
public:
    FilePath() = default;
    explicit FilePath(std::string native) : native_(std::move(native)) {}

    const std::string& native() const { return native_; }
    // The last component (file_name), and everything before the separator in
    // front of it (folder_of).
    std::string_view name() const;
    std::string_view folder() const;

    // Path equality by the platform's rules (exact bytes on POSIX).
    friend bool operator==(const FilePath& a, const FilePath& b);

private:
    std::string native_;
};

// The folder part of a path text: everything before its last separator
// ("/" for a file in the root, empty for a bare name); a file right in a
// root keeps the whole root ("C:\\", "\\\\server\\share\\", "D:").
std::string_view folder_of(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// The last component of a path text: what follows its last separator, or
// its root ("a.txt" of "D:a.txt").
std::string_view file_name(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// Path equality by the platform's rules, on path texts: exact on POSIX,
// without regard to letter case on Windows, UTF-16 unit by unit as its file
// systems compare (by the system's own table on Windows, by ICU's simple case
// folding elsewhere). Two paths are equal when their path keys are; sets of
// paths hold keys.
bool paths_equal(std::string_view a, std::string_view b, PathStyle style = NATIVE_PATH_STYLE);
std::string path_key(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);
// A hash of a path text that equal paths share, without a key made first
// where paths are equal byte for byte.
std::size_t path_hash(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// Whether `name` can be the last component of a path: not empty, not ".",
// and holding no separator and no NUL character. On Windows also none of
// the characters it refuses in names (<>:"/\\|?* and the control
// characters), no device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to
// COM9 and LPT1 to LPT9, the digits ¹²³ too, in any case and with any
// extension: "con.txt", "NUL .txt", "conout$.log"), and no dot or space at
// the end, which the system drops from a path, so that the file would be
// found by no other program.
bool is_valid_file_name(TextView name, PathStyle style = NATIVE_PATH_STYLE);

// A folder text as the user typed or chose it, read as a path: repeated
// separators, a trailing separator and single-dot components are dropped,
// double-dot components stay. The current folder reads as the empty path,
// below which files are plain relative names. A root keeps its separator
// ("C:\\", "\\\\server\\share\\", "\\\\?\\UNC\\server\\share\\"), but for a drive's
// current folder ("D:"), which has none.
std::string folder_path(TextView folder_text, PathStyle style = NATIVE_PATH_STYLE);

// The path of `relative` below `folder` (a folder_path result): with a
// separator between them, but after a drive's current folder ("D:a.txt").
std::string join_path(std::string_view folder, std::string_view relative,
                      PathStyle style = NATIVE_PATH_STYLE);

// How many leading bytes of a path joined to `folder` belong to the folder
// part, separator included, and those bytes.
std::size_t folder_prefix_length(std::string_view folder, PathStyle style = NATIVE_PATH_STYLE);
std::string folder_prefix(std::string_view folder, PathStyle style = NATIVE_PATH_STYLE);

// The length of the root that begins `path`: "/" on POSIX; on Windows a
// drive ("C:" alone names the drive's current folder, "C:\\" its root), a
// share ("\\\\server\\share\\", the separator after it where there is one), "\\"
// for the root of the current drive, or the same in the "\\\\?\\" and "\\\\.\\"
// forms ("\\\\?\\C:\\", "\\\\?\\UNC\\server\\share\\", "\\\\?\\Volume{…}\\"). 0 for a
// relative path.
std::size_t root_length(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// Whether the root of `path` is whole: on Windows a share names its server
// and its share ("\\\\server" alone is no folder), and a "\\\\?\\" or "\\\\.\\" path
// its drive, volume or share. A path whose root is not names no folder, and
// no file could be joined to it and split off again.
bool has_whole_root(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// Whether `path` is a drive's current folder alone ("D:"), to which names
// are joined without a separator. Only Windows has such paths.
bool is_drive_current_folder(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// Whether `path` begins at a root that only the current state of the
// process completes: a drive's current folder ("D:", "D:photos") or the
// root of the current drive ("\\photos"). Only Windows has such paths; the
// system reads them from the process's current folders at each call.
bool is_drive_relative(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// Whether `path` names one place whatever the current folder and drive: on
// POSIX one that starts at "/", on Windows a drive with its root ("C:\\") or
// a share.
bool is_fully_qualified(std::string_view path, PathStyle style = NATIVE_PATH_STYLE);

// The "\\\\?\\" form of a fully qualified Windows path, in which the system
// takes a path of any length (past MAX_PATH, 260 units) as it is: "/" read
// as a separator, repeated separators, "." and ".." components resolved by
// text, as the system would have, since that form turns its own reading
// off; a share becomes "\\\\?\\UNC\\server\\share". A path already in that form
// stays as it is. Empty for a path that is not fully qualified.
std::string extended_length_path(std::string_view path);

}  // namespace quorvane
