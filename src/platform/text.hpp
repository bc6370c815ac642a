#pragma once

// Text layer: every piece of Unicode knowledge the program needs, over ICU.
// Inside the program text is a sequence of code points (`Text`), so lengths
// and positions count code points.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

using Text = std::u32string;
using TextView = std::u32string_view;

// Bytes of a name on a POSIX file system to code points. Valid UTF-8 decodes
// as such; every byte that is not part of a valid UTF-8 sequence becomes the
// lone surrogate U+DC00 + byte (U+DC80..U+DCFF), so no name is unreadable.
Text decode_name(std::string_view bytes);
// The same into `out`, whose storage is used again: for a loop over many
// names that keeps one buffer.
void decode_name(std::string_view bytes, Text& out);

// The inverse of decode_name: code points U+DC80..U+DCFF become the byte they
// stand for, everything else is written as UTF-8. decode_name followed by
// encode_name gives back the original bytes exactly.
std::string encode_name(TextView text);
// The number of bytes of encode_name(text), and encode_name(text) appended
// to `out` (which grows at most once).
std::size_t encoded_name_size(TextView text);
void append_encoded_name(std::string& out, TextView text);

// UTF-8 for showing text to a person, in a message: every character that
// would hide what the text is stands as a mark that names it, as
// shown_text.hpp describes ("<U+202E>", "<0xE9>").
std::string to_display_utf8(TextView text);

// Plain UTF-8 to code points, for literals and messages (invalid bytes are
// escaped as in decode_name).
inline Text from_utf8(std::string_view utf8) { return decode_name(utf8); }

// Unicode default full lower-casing of the whole text, with its context
// rules (a capital sigma that ends a word becomes the final sigma).
Text full_lower(TextView text);

// The key by which the case-insensitive search compares single code points:
// the full upper-case form of the simple lower-case mapping. Two code points
// are equal for the search when their keys are equal. The full upper-case
// form has at most three code points; unused places hold 0.
struct FoldKey {
    char32_t units[3] = {0, 0, 0};
    friend bool operator==(const FoldKey&, const FoldKey&) = default;
};
FoldKey fold_key(char32_t c);

// The simple upper-case mapping of one code point (UnicodeData.txt): itself
// where it has none.
char32_t simple_upper(char32_t c);

// The simple case folding of every code point (CaseFolding.txt, status C
// and S): two names that fold alike differ at most in letter case, by the
// folding that file systems which ignore case use. Escaped bytes and other
// lone surrogates stay as they are.
Text fold_case(TextView text);

// Every code point that has an upper-case form in it, the others in their
// lower-case form where they have one: a spelling of `text` that differs
// from it wherever it holds a cased letter.
Text other_case(TextView text);

// Appends the sort key of a name or path given as bytes: its full lower-case
// form, written so that comparing keys byte by byte orders them by code point
// (UTF-8, with escaped bytes written as the surrogates they decode to).
void append_lower_sort_key(std::string& key, std::string_view bytes);

// The full lower-case form of a text in the byte form that
// append_lower_sort_key writes: the key of a match text occurs in the key of
// a stem exactly when the lower-cased match text occurs in the lower-cased
// stem, since both are written code point by code point in a self-
// synchronising form.
std::string lower_key(TextView text);

// Whether all bytes are ASCII.
bool is_ascii_bytes(std::string_view bytes);

// Whether `c` is white space by Unicode's definition.
bool is_white_space(char32_t c);

}  // namespace quorvane
