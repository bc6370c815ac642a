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

std::string_view folder_of(std::string_view path)
{
    const std::size_t slash = path.rfind(PATH_SEPARATOR);
    if (slash == std::string_view::npos) {
        return {};
    }
    return path.substr(0, slash == 0 ? 1 : slash);
}

#ifdef _WIN32
std::string path_key(std::string_view path)
{
    std::string key;
    append_lower_sort_key(key, path);
    return key;
}

bool paths_equal(std::string_view a, std::string_view b) { return path_key(a) == path_key(b); }
#else
std::string path_key(std::string_view path) { return std::string(path); }

bool paths_equal(std::string_view a, std::string_view b) { return a == b; }
#endif

bool operator==(const FilePath& a, const FilePath& b) { return paths_equal(a.native_, b.native_); }

bool is_valid_file_name(TextView name)
{
#ifdef _WIN32
    constexpr TextView refused = U"\\/:*?\"<>|";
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
#ifdef _WIN32
    constexpr std::string_view separators = "\\/";
#else
    constexpr std::string_view separators = "/";
#endif
    const std::string bytes = encode_name(folder_text);
    std::string out;
    if (!bytes.empty() && separators.find(bytes.front()) != std::string_view::npos) {
        out.push_back(PATH_SEPARATOR);
    }
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find_first_of(separators, start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        const std::string_view component(bytes.data() + start, end - start);
        if (!component.empty() && component != ".") {
            if (!out.empty() && out.back() != PATH_SEPARATOR) {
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
    if (!out.empty() && out.back() != PATH_SEPARATOR) {
        out.push_back(PATH_SEPARATOR);
    }
    out += relative;
    return out;
}

std::size_t folder_prefix_length(std::string_view folder)
{
    if (folder.empty()) {
        return 0;
    }
    return folder.back() == PATH_SEPARATOR ? folder.size() : folder.size() + 1;
}

}  // namespace quorvane
