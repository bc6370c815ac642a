// The UTF-8 side of the text layer: names as bytes to code points and back.
// No case knowledge here, so this part needs no ICU.

#include <algorithm>
#include <cstdint>
#include <cstring>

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
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(write(bytes, c) - bytes));
}

}  // namespace utf8

namespace {

constexpr char32_t ESCAPE_BASE = 0xDC00;

// Whether the eight bytes at `bytes` are all ASCII.
bool ascii_word(const char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return (word & 0x8080808080808080u) == 0;
}

// Goes through the bytes of a name: `ascii(i)` for each run of eight ASCII
// bytes from position i, `valid(c, i, length)` for each other valid UTF-8
// sequence, with its code point, position and length, and `invalid(byte)`
// for each byte that begins none. Most names are mostly ASCII.
template <class Ascii, class Valid, class Invalid>
void read_name(std::string_view bytes, Ascii ascii, Valid valid, Invalid invalid)
{
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes.size() - i >= 8 && ascii_word(bytes.data() + i)) {
            ascii(i);
            i += 8;
            continue;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        char32_t c;
        if (byte < 0x80) {
            valid(char32_t{byte}, i, std::size_t{1});
            ++i;
        } else if (const std::size_t length = utf8::sequence_length(bytes, i, c)) {
            valid(c, i, length);
            i += length;
        } else {
            invalid(byte);
            ++i;
        }
    }
}

}  // namespace

Text decode_name(std::string_view bytes)
{
    Text out;
    decode_name(bytes, out);
    return out;
}

void decode_name(std::string_view bytes, Text& out)
{
    // A code point takes at least one byte, so the bytes' count is room
    // enough; the code points are written in place and the rest cut off.
    out.resize(bytes.size());
    char32_t* const begin = out.data();
    char32_t* end = begin;
    read_name(
        bytes,
        [&](std::size_t i) {
            // A copy of the bytes first: a write through `end` could change
            // them, as far as the compiler knows, which keeps it from doing
            // the eight at once.
            unsigned char ascii[8];
            std::memcpy(ascii, bytes.data() + i, sizeof ascii);
            for (std::size_t k = 0; k < 8; ++k) {
                end[k] = ascii[k];
            }
            end += 8;
        },
        [&](char32_t c, std::size_t, std::size_t) { *end++ = c; },
        [&](unsigned char byte) { *end++ = ESCAPE_BASE + byte; });
    out.resize(static_cast<std::size_t>(end - begin));
}

namespace {

bool is_escaped_byte(char32_t c) { return c >= ESCAPE_BASE + 0x80 && c <= ESCAPE_BASE + 0xFF; }

}  // namespace

std::string encode_name(TextView text)
{
    std::string out;
    append_encoded_name(out, text);
    return out;
}

std::size_t encoded_name_size(TextView text)
{
    std::size_t size = 0;
    for (const char32_t c : text) {
        size += is_escaped_byte(c) || c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return size;
}

void append_encoded_name(std::string& out, TextView text)
{
    // The size first, so that the bytes are written without a check of the
    // capacity for each one: a batch encodes a name for every file.
    const std::size_t start = out.size();
    out.resize(start + encoded_name_size(text));
    char* at = out.data() + start;
    const auto put = [&at](char32_t value) { *at++ = static_cast<char>(value); };
    for (const char32_t c : text) {
        if (is_escaped_byte(c)) {
            put(c - ESCAPE_BASE);
        } else if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
}

bool is_ascii_bytes(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace quorvane
