#include "platform/paths.hpp"

#include <algorithm>

namespace quorvane {

std::string_view FilePath::name() const
{
    const std::size_t slash = native_.rfind(PATH_SEPARATOR);
    return slash == std::string::npos ? std::string_view(native_)
                                      : std::string_view(native_).substr(slash + 1);
}

std::string_view FilePath::folder() const { return folder_of(native_); }

namespace {

#ifdef _WIN32
constexpr std::string_view SEPARATORS = "\\/";
bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
#else
constexpr std::string_view SEPARATORS = "/";
bool is_separator(char c) { return c == '/'; }
#endif

// The length of the root that begins `path`, in the platform's form or as
// typed: "/" on POSIX; on Windows a drive ("C:" alone names the drive's
// current folder, "C:\\" its root), a share ("\\\\server\\share\\") or "\\"
// for the root of the current drive.
std::size_t root_length(std::string_view path)
{
#ifdef _WIN32
    if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':') {
        return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
    }
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        // Server and share name: the two components after the leading pair.
        std::size_t end = 2;
        for (int component = 0; component < 2 && end < path.size(); ++component) {
            const std::size_t next = path.find_first_of(SEPARATORS, end);
            end = next == std::string_view::npos ? path.size() : next + 1;
        }
        return end;
    }
#endif
    return !path.empty() && is_separator(path[0]) ? 1 : 0;
}

}  // namespace

std::string_view folder_of(std::string_view path)
{
    const std::size_t slash = path.rfind(PATH_SEPARATOR);
    if (slash == std::string_view::npos) {
        return path.substr(0, std::min(root_length(path), path.size()));
    }
    // A file right in a root keeps the whole root, separator included.
    const std::size_t root = root_length(path);
    return path.substr(0, slash < root ? root : slash);
}

// Path equality itself is the system's: posix/ and windows/ hold it.
bool operator==(const FilePath& a, const FilePath& b) { return paths_equal(a.native_, b.native_); }

bool is_valid_file_name(TextView name)
{
#ifdef _WIN32
    static constexpr TextView refused = U"\\/:*?\"<>|";
    const auto is_refused = [](char32_t c) { return c < 0x20 || refused.find(c) != TextView::npos; };
#else
    const auto is_refused = [](char32_t c) { return c == U'/' || c == U'\0'; };
#endif
    return !name.empty() && name != U"." && std::none_of(name.begin(), name.end(), is_refused);
}

std::string folder_path(TextView folder_text)
{
    // Windows takes forward slashes too (its folder chooser writes them);
    // the path text then uses backslashes throughout.
    const std::string bytes = encode_name(folder_text);
    const std::size_t root = root_length(bytes);
    std::string out = bytes.substr(0, root);
    std::replace_if(out.begin(), out.end(), is_separator, PATH_SEPARATOR);
    std::size_t start = root;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find_first_of(SEPARATORS, start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        const std::string_view component(bytes.data() + start, end - start);
        if (!component.empty() && component != ".") {
            if (out.size() > root && out.back() != PATH_SEPARATOR) {
                out.push_back(PATH_SEPARATOR);
            }
            out += component;
        }
        start = end + 1;
    }
    return out;
}

std::string join_path(std::string_view folder, std::string_view relative)
{
    std::string out;
    out.reserve(folder.size() + 1 + relative.size());
    out += folder;
    // A drive's current folder ("C:") takes its names without a separator.
    if (!out.empty() && out.back() != PATH_SEPARATOR && root_length(out) != out.size()) {
        out.push_back(PATH_SEPARATOR);
    }
    out += relative;
    return out;
}

std::string folder_prefix(std::string_view folder)
{
    return join_path(folder, {}).substr(0, folder_prefix_length(folder));
}

std::size_t folder_prefix_length(std::string_view folder)
{
    if (folder.empty()) {
        return 0;
    }
    return folder.back() == PATH_SEPARATOR || root_length(folder) == folder.size()
               ? folder.size()
               : folder.size() + 1;
}

}  // namespace quorvane
