/*
 * Converts path texts to and from UTF-16 and completes relative paths. system_path uses full_path
 * for a path that is not fully qualified, then prefers the extended-length form.
 */
#include "platform/windows/wide.hpp"

#include <windows.h>

#include "platform/paths.hpp"
#include "platform/utf16.hpp"

namespace quorvane {

std::wstring to_wide(std::string_view path) { return to_utf16<wchar_t>(path); }

std::string from_wide(std::wstring_view units) { return from_utf16(units); }

std::string full_path(std::string_view path)
{
    if (is_fully_qualified(path)) {
        return std::string(path);
    }
    // "", "C:" or "\\": the current folder, that of a drive, or the current
    // drive's root, which only the system knows.
    const std::size_t root = root_length(path);
    const std::wstring base = to_wide(root == 0 ? std::string_view(".") : path.substr(0, root));
    std::wstring absolute(MAX_PATH, L'\0');
    for (;;) {
        // When the buffer is too small, the length returned counts the closing null. A path of 300
        // units gives 301, and the second call gives 300, which fits.
        const DWORD length = GetFullPathNameW(base.c_str(), static_cast<DWORD>(absolute.size()),
                                              absolute.data(), nullptr);
        if (length == 0) {
            return std::string(path);
        }
        const bool fits = length < absolute.size();
        absolute.resize(length);
        if (fits) {
            break;
        }
    }
    // With "C:\work" current on C:, "C:a.txt" becomes "C:\work" joined with "a.txt".
    const std::string_view rest = path.substr(root);
    return rest.empty() ? from_wide(absolute) : join_path(from_wide(absolute), rest);
}

std::wstring system_path(std::string_view path)
{
    // Declared out here because `path` may come to view it until the return.
    std::string full;
    if (!is_fully_qualified(path)) {
        full = full_path(path);
        path = full;
    }
    const std::string extended = extended_length_path(path);
    return to_wide(extended.empty() ? path : std::string_view(extended));
}

}  // namespace quorvane
