#include "platform/windows/wide.hpp"

#include <windows.h>

#include "platform/paths.hpp"
#include "platform/utf8.hpp"

namespace quorvane {

std::wstring to_wide(std::string_view path)
{
    std::wstring out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size();) {
        char32_t c;
        std::size_t length = utf8::sequence_length(path, i, c, utf8::Surrogates::Allowed);
        if (length == 0) {
            // Not a sequence: no name read from Windows gives such bytes, and
            // the replacement character makes a name the system will refuse
            // to find rather than a different existing one.
            c = 0xFFFD;
            length = 1;
        }
        if (c < 0x10000) {
            out.push_back(static_cast<wchar_t>(c));
        } else {
            c -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        }
        i += length;
    }
    return out;
}

std::string from_wide(std::wstring_view units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = static_cast<char16_t>(units[i]);
        const bool lead = c >= 0xD800 && c <= 0xDBFF;
        if (lead && i + 1 < units.size()) {
            const char32_t trail = static_cast<char16_t>(units[i + 1]);
            if (trail >= 0xDC00 && trail <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (trail - 0xDC00);
                ++i;
            }
        }
        utf8::append(out, c);
    }
    return out;
}

std::wstring system_path(std::string_view path)
{
    std::string full;
    if (!is_fully_qualified(path)) {
        // "", "C:" or "\\": the current folder, that of a drive, or the
        // current drive's root, which only the system knows.
        const std::size_t root = root_length(path);
        const std::wstring base = to_wide(root == 0 ? std::string_view(".") : path.substr(0, root));
        std::wstring absolute(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetFullPathNameW(base.c_str(), static_cast<DWORD>(absolute.size()),
                                                  absolute.data(), nullptr);
            if (length == 0) {
                return to_wide(path);
            }
            const bool fits = length < absolute.size();
            absolute.resize(length);
            if (fits) {
                break;
            }
        }
        full = join_path(from_wide(absolute), path.substr(root));
        path = full;
    }
    const std::string extended = extended_length_path(path);
    return to_wide(extended.empty() ? path : std::string_view(extended));
}

}  // namespace quorvane
