// The UTF-8 side of the text layer: names as bytes to code points and back.
// No case knowledge here, so this part needs no ICU.

#include <algorithm>

#include "platform/text.hpp"
#include "platform/utf8.hpp"

namespace quorvane {

namespace utf8 {

std::size_t sequence_length(std::string_view bytes, std::size_t i, char32_t& out,
                            Surrogates surrogates)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    char32_t c;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || (utf8::is_surrogate(c) && surrogates == Surrogates::Refused) || c > 0x10FFFF) {
        return 0;
    }
    out = c;
    return length;
}

void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace utf8

namespace {

constexpr char32_t ESCAPE_BASE = 0xDC00;
constexpr char32_t REPLACEMENT = 0xFFFD;

}  // namespace

Text decode_name(std::string_view bytes)
{
    Text out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c;
        if (const std::size_t length = utf8::sequence_length(bytes, i, c)) {
            out.push_back(c);
            i += length;
        } else {
            out.push_back(ESCAPE_BASE + static_cast<unsigned char>(bytes[i]));
            ++i;
        }
    }
    return out;
}

std::string encode_name(TextView text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c >= ESCAPE_BASE + 0x80 && c <= ESCAPE_BASE + 0xFF) {
            out.push_back(static_cast<char>(c - ESCAPE_BASE));
        } else {
            utf8::append(out, c);
        }
    }
    return out;
}

std::string to_display_utf8(TextView text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        utf8::append(out, utf8::is_surrogate(c) || c > 0x10FFFF ? REPLACEMENT : c);
    }
    return out;
}

bool is_ascii_bytes(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace quorvane
