#pragma once

// Paths as text in the platform's form: the separator, path equality, valid
// file names and how a folder text becomes a path. Rules only; nothing here
// touches the file system.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.hpp"

namespace quorvane {

#ifdef _WIN32
inline constexpr char PATH_SEPARATOR = '\\';
#else
inline constexpr char PATH_SEPARATOR = '/';
#endif

// The path of one file as text in the platform's form: on POSIX the bytes
// the kernel takes, which need not be UTF-8.
class FilePath {
public:
    FilePath() = default;
    explicit FilePath(std::string native) : native_(std::move(native)) {}

    const std::string& native() const { return native_; }
    // The last component, and everything before the separator in front of it.
    std::string_view name() const;
    std::string_view folder() const;

    // Path equality by the platform's rules (exact bytes on POSIX).
    friend bool operator==(const FilePath& a, const FilePath& b);

private:
    std::string native_;
};

// The folder part of a path text: everything before its last separator
// ("/" for a file in the root, empty for a bare name).
std::string_view folder_of(std::string_view path);

// Path equality by the platform's rules, on path texts: exact on POSIX,
// without regard to letter case on Windows. Two paths are equal when their
// path keys are; sets of paths hold keys.
bool paths_equal(std::string_view a, std::string_view b);
std::string path_key(std::string_view path);
// A hash of a path text that equal paths share, without a key made first
// where paths are equal byte for byte.
std::size_t path_hash(std::string_view path);

// Whether `name` can be the last component of a path: not empty, not ".",
// and holding no separator and no NUL character (on Windows neither a
// backslash, a slash, nor a character that Windows refuses in names).
bool is_valid_file_name(TextView name);

// A folder text as the user typed or chose it, read as a path: repeated
// separators, a trailing separator and single-dot components are dropped,
// double-dot components stay. The current folder reads as the empty path,
// below which files are plain relative names.
std::string folder_path(TextView folder_text);

// The path of `relative` below `folder` (a folder_path result).
std::string join_path(std::string_view folder, std::string_view relative);

// How many leading bytes of a path joined to `folder` belong to the folder
// part, separator included, and those bytes.
std::size_t folder_prefix_length(std::string_view folder);
std::string folder_prefix(std::string_view folder);

}  // namespace quorvane
