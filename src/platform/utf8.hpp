#pragma once

// UTF-8 sequences one code point at a time, shared by the text codec and the
// Windows path conversion. Internal to the platform library.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane::utf8 {

// Whether encoded surrogate code points (U+D800..U+DFFF as three bytes) read
// as code points. UTF-8 refuses them; Windows names may hold lone surrogates,
// which their path texts carry this way.
enum class Surrogates { Refused, Allowed };

// Length of the valid sequence that starts at bytes[i], with its code point
// in `out`, or 0 when the bytes there are not one (overlong forms and code
// points above U+10FFFF are never valid).
std::size_t sequence_length(std::string_view bytes, std::size_t i, char32_t& out,
                            Surrogates surrogates = Surrogates::Refused);

// Appends `c` in UTF-8 (surrogates as three bytes, like any other code point).
void append(std::string& out, char32_t c);

// Writes `c` in UTF-8 at `out`, which has room for four bytes, and gives the
// end of what it wrote.
inline char* write(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

inline bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace quorvane::utf8
