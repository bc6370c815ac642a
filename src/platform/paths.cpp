#include "platform/paths.hpp"

#include <algorithm>
#include <functional>

#include "platform/utf8.hpp"
#ifdef _WIN32
#include "platform/windows/case_table.hpp"
#endif

namespace quorvane {

std::string_view FilePath::name() const { return file_name(native_); }

std::string_view FilePath::folder() const { return folder_of(native_); }

namespace {

constexpr bool is_separator(char c, PathStyle style)
{
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

constexpr std::string_view separators(PathStyle style)
{
    return style == PathStyle::Windows ? "\\/" : "/";
}

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_drive(std::string_view path)
{
    return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':';
}

bool is_share(std::string_view path)
{
    return path.size() >= 2 && is_separator(path[0], PathStyle::Windows) &&
           is_separator(path[1], PathStyle::Windows);
}

}  // namespace

namespace {

// The end of `count` components from `start`, each with the separator after
// it where there is one.
std::size_t after_components(std::string_view path, std::size_t start, int count)
{
    std::size_t end = start;
    for (int component = 0; component < count && end < path.size(); ++component) {
        const std::size_t next = path.find_first_of(separators(PathStyle::Windows), end);
        end = next == std::string_view::npos ? path.size() : next + 1;
    }
    return end;
}

// The "\\?\" form, which takes the path as it is, and the "\\.\" form of
// device paths: four characters, then a drive, a volume or "UNC\" with a
// share. (learn.microsoft.com: "File path formats on Windows systems".)
bool is_device_path(std::string_view path)
{
    return path.size() >= 4 && is_share(path) && (path[2] == '?' || path[2] == '.') &&
           is_separator(path[3], PathStyle::Windows);
}

bool is_unc_device_path(std::string_view path)
{
    if (!is_device_path(path) || path.size() < 8 || !is_separator(path[7], PathStyle::Windows)) {
        return false;
    }
    const std::string_view unc = path.substr(4, 3);
    return std::equal(unc.begin(), unc.end(), "UNC",
                      [](char c, char upper) { return c == upper || c == upper + 0x20; });
}

}  // namespace

std::size_t root_length(std::string_view path, PathStyle style)
{
    if (style == PathStyle::Windows) {
        if (is_drive(path)) {
            return path.size() >= 3 && is_separator(path[2], style) ? 3 : 2;
        }
        if (is_unc_device_path(path)) {
            return after_components(path, 8, 2);  // "\\?\UNC\", server and share
        }
        if (is_device_path(path)) {
            return after_components(path, 4, 1);  // "\\?\" and the drive or volume
        }
        if (is_share(path)) {
            return after_components(path, 2, 2);  // the server and the share
        }
    }
    return !path.empty() && is_separator(path[0], style) ? 1 : 0;
}

bool is_fully_qualified(std::string_view path, PathStyle style)
{
    if (style == PathStyle::Posix) {
        return !path.empty() && path[0] == '/';
    }
    return is_share(path) || (is_drive(path) && path.size() >= 3 && is_separator(path[2], style));
}

namespace {

// Whether `count` components, none empty, follow `start`.
bool has_components(std::string_view path, std::size_t start, int count)
{
    std::size_t at = start;
    for (int component = 0; component < count; ++component) {
        if (at >= path.size() || is_separator(path[at], PathStyle::Windows)) {
            return false;
        }
        const std::size_t next = path.find_first_of(separators(PathStyle::Windows), at);
        if (next == std::string_view::npos) {
            return component == count - 1;
        }
        at = next + 1;
    }
    return true;
}

}  // namespace

bool has_whole_root(std::string_view path, PathStyle style)
{
    if (style == PathStyle::Posix || is_drive(path)) {
        return true;
    }
    if (is_unc_device_path(path)) {
        return has_components(path, 8, 2);
    }
    if (is_device_path(path)) {
        return has_components(path, 4, 1);
    }
    return !is_share(path) || has_components(path, 2, 2);
}

bool is_drive_current_folder(std::string_view path, PathStyle style)
{
    return style == PathStyle::Windows && path.size() == 2 && is_drive(path);
}

bool is_drive_relative(std::string_view path, PathStyle style)
{
    return style == PathStyle::Windows && root_length(path, style) > 0 &&
           !is_fully_qualified(path, style);
}

std::string extended_length_path(std::string_view path)
{
    constexpr PathStyle windows = PathStyle::Windows;
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
        return std::string(path);
    }
    if (!is_fully_qualified(path, windows)) {
        return {};
    }
    const std::size_t root = root_length(path, windows);
    std::string out;
    out.reserve(path.size() + 8);
    if (is_share(path)) {
        out = "\\\\?\\UNC\\";
        out += path.substr(2, root - 2);
    } else {
        out = "\\\\?\\";
        out += path.substr(0, root);
    }
    std::replace(out.begin(), out.end(), '/', '\\');
    if (out.back() != '\\') {
        out.push_back('\\');
    }
    // Components go on after the root; ".." takes the one before it away,
    // never the root.
    const std::size_t root_end = out.size();
    std::size_t start = root;
    while (start < path.size()) {
        std::size_t end = path.find_first_of(separators(windows), start);
        end = end == std::string_view::npos ? path.size() : end;
        const std::string_view component = path.substr(start, end - start);
        if (component == "..") {
            if (out.size() > root_end) {
                const std::size_t cut = out.rfind('\\', out.size() - 2);
                out.resize(std::max(cut + 1, root_end));
            }
        } else if (!component.empty() && component != ".") {
            out += component;
            out.push_back('\\');
        }
        start = end + 1;
    }
    // No trailing separator but the root's own.
    if (out.size() > root_end) {
        out.pop_back();
    }
    return out;
}

std::string_view file_name(std::string_view path, PathStyle style)
{
    const std::size_t slash = path.rfind(separator(style));
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    return path.substr(std::max(start, std::min(root_length(path, style), path.size())));
}

std::string_view folder_of(std::string_view path, PathStyle style)
{
    const std::size_t slash = path.rfind(separator(style));
    const std::size_t root = root_length(path, style);
    if (slash == std::string_view::npos) {
        return path.substr(0, std::min(root, path.size()));
    }
    // A file right in a root keeps the whole root, separator included.
    return path.substr(0, slash < root ? root : slash);
}

bool operator==(const FilePath& a, const FilePath& b) { return paths_equal(a.native_, b.native_); }

namespace {

// The key of Windows' comparison without regard to case: each UTF-16 unit
// upper-cased on its own, as its file systems and CompareStringOrdinal
// compare names, by the system's own table on Windows and by ICU's simple
// upper-case mapping, which that table follows, elsewhere. Surrogates have
// no case: a code point beyond the Basic Multilingual Plane, which takes
// two units, stays as it is, and so does a lone surrogate or a byte that is
// no UTF-8.
std::string windows_path_key(std::string_view path)
{
    std::string key;
    key.reserve(path.size());
    for (std::size_t i = 0; i < path.size();) {
        char32_t c;
        const std::size_t length = utf8::sequence_length(path, i, c, utf8::Surrogates::Allowed);
        if (length == 0) {
            key.push_back(path[i++]);
            continue;
        }
        if (c < 0x10000 && !utf8::is_surrogate(c)) {
#ifdef _WIN32
            c = windows::upper_case_unit(static_cast<char16_t>(c));
#else
            const char32_t upper = simple_upper(c);
            c = upper < 0x10000 ? upper : c;
#endif
        }
        utf8::append(key, c);
        i += length;
    }
    return key;
}

}  // namespace

bool paths_equal(std::string_view a, std::string_view b, PathStyle style)
{
    if (a == b) {
        return true;
    }
    if (style == PathStyle::Posix) {
        return false;
    }
#ifdef _WIN32
    return windows::equal_ignoring_case(a, b);
#else
    return windows_path_key(a) == windows_path_key(b);
#endif
}

std::string path_key(std::string_view path, PathStyle style)
{
    return style == PathStyle::Posix ? std::string(path) : windows_path_key(path);
}

std::size_t path_hash(std::string_view path, PathStyle style)
{
    return style == PathStyle::Posix ? std::hash<std::string_view>{}(path)
                                     : std::hash<std::string>{}(windows_path_key(path));
}

namespace {

// The characters that Windows refuses anywhere in a name.
bool refused_on_windows(char32_t c)
{
    static constexpr TextView refused = U"\\/:*?\"<>|";
    return c < 0x20 || refused.find(c) != TextView::npos;
}

// Whether `c` is `upper`, or its small letter where `upper` is a capital.
bool same_letter(char32_t c, char32_t upper)
{
    return c == upper || (upper >= U'A' && upper <= U'Z' && c == upper + 0x20);
}

// Whether `stem` is a device name: CON, PRN, AUX, NUL, CONIN$, CONOUT$, or
// COM or LPT with a digit 1 to 9 or a superscript ¹²³, letters in either
// case.
bool is_device_name(TextView stem)
{
    const auto spelled = [stem](TextView upper) {
        return stem.size() >= upper.size() &&
               std::equal(upper.begin(), upper.end(), stem.begin(),
                          [](char32_t letter, char32_t c) { return same_letter(c, letter); });
    };
    if (stem.size() == 3) {
        return spelled(U"CON") || spelled(U"PRN") || spelled(U"AUX") || spelled(U"NUL");
    }
    // The console's input and output.
    if (stem.size() == 6 || stem.size() == 7) {
        return spelled(stem.size() == 6 ? U"CONIN$" : U"CONOUT$");
    }
    if (stem.size() == 4 && (spelled(U"COM") || spelled(U"LPT"))) {
        const char32_t digit = stem[3];
        return (digit >= U'1' && digit <= U'9') || digit == U'\u00B9' || digit == U'\u00B2' ||
               digit == U'\u00B3';
    }
    return false;
}

// What Windows refuses in a name beyond its characters: a device name, with
// any extension and spaces before it, and a dot or space at the end.
bool refused_by_windows(TextView name)
{
    if (name.back() == U'.' || name.back() == U' ') {
        return true;
    }
    TextView stem = name.substr(0, name.find(U'.'));
    while (!stem.empty() && stem.back() == U' ') {
        stem.remove_suffix(1);
    }
    return is_device_name(stem);
}

}  // namespace

bool is_valid_file_name(TextView name, PathStyle style)
{
    if (name.empty() || name == U".") {
        return false;
    }
    if (style == PathStyle::Posix) {
        return std::none_of(name.begin(), name.end(),
                            [](char32_t c) { return c == U'/' || c == U'\0'; });
    }
    return std::none_of(name.begin(), name.end(), refused_on_windows) && !refused_by_windows(name);
}

std::string folder_path(TextView folder_text, PathStyle style)
{
    // Windows takes forward slashes too (its folder chooser writes them);
    // the path text then uses backslashes throughout.
    const char sep = separator(style);
    const std::string bytes = encode_name(folder_text);
    const std::size_t root = root_length(bytes, style);
    std::string out = bytes.substr(0, root);
    std::replace_if(
        out.begin(), out.end(), [style](char c) { return is_separator(c, style); }, sep);
    // A root keeps its separator, "\\server\share" too; only a drive's
    // current folder has none.
    if (root > 0 && out.back() != sep && !is_drive_current_folder(out, style)) {
        out.push_back(sep);
    }
    const std::size_t root_end = out.size();
    std::size_t start = root;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find_first_of(separators(style), start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        const std::string_view component(bytes.data() + start, end - start);
        if (!component.empty() && component != ".") {
            if (out.size() > root_end && out.back() != sep) {
                out.push_back(sep);
            }
            out += component;
        }
        start = end + 1;
    }
    return out;
}

std::string join_path(std::string_view folder, std::string_view relative, PathStyle style)
{
    const char sep = separator(style);
    std::string out;
    out.reserve(folder.size() + 1 + relative.size());
    out += folder;
    // A drive's current folder ("C:") takes its names without a separator.
    if (!out.empty() && out.back() != sep && !is_drive_current_folder(out, style)) {
        out.push_back(sep);
    }
    out += relative;
    return out;
}

std::string folder_prefix(std::string_view folder, PathStyle style)
{
    return join_path(folder, {}, style).substr(0, folder_prefix_length(folder, style));
}

std::size_t folder_prefix_length(std::string_view folder, PathStyle style)
{
    if (folder.empty()) {
        return 0;
    }
    return folder.back() == separator(style) || is_drive_current_folder(folder, style)
               ? folder.size()
               : folder.size() + 1;
}

}  // namespace quorvane
