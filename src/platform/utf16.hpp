#pragma once

// Path texts as the UTF-16 units Windows names are made of, and back, on
// every system. A Windows name is a sequence of UTF-16 units that need not
// pair up; a lone surrogate travels in the path text as its three-byte form
// (the generalised UTF-8 known as WTF-8), so every name read from a folder
// converts back to the units it came from. `Unit` is wchar_t for the
// Windows API, char16_t elsewhere.

#include <string>
#include <string_view>

#include "platform/utf8.hpp"

namespace quorvane {

template <class Unit>
std::basic_string<Unit> to_utf16(std::string_view text)
{
    static_assert(sizeof(Unit) == 2);
    std::basic_string<Unit> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        std::size_t length = utf8::sequence_length(text, i, c, utf8::Surrogates::Allowed);
        if (length == 0) {
            // Not a sequence: no name read from Windows gives such bytes, and
            // the replacement character makes a name the system will refuse
            // to find rather than a different existing one.
            c = 0xFFFD;
            length = 1;
        }
        if (c < 0x10000) {
            out.push_back(static_cast<Unit>(c));
        } else {
            c -= 0x10000;
            out.push_back(static_cast<Unit>(0xD800 + (c >> 10)));
            out.push_back(static_cast<Unit>(0xDC00 + (c & 0x3FF)));
        }
        i += length;
    }
    return out;
}

template <class Unit>
std::string from_utf16(std::basic_string_view<Unit> units)
{
    static_assert(sizeof(Unit) == 2);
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

}  // namespace quorvane
