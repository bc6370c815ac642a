// The case side of the text layer: lower-casing, the search's case keys and
// white space, all from ICU's character properties.

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "base/threads.hpp"
#include "platform/text.hpp"
#include "platform/utf8.hpp"

namespace quorvane {
namespace {

constexpr char32_t ESCAPE_BASE = 0xDC00;

std::u16string to_utf16(TextView text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    return out;
}

// Lone surrogates come through as themselves: only lone low surrogates can
// reach ICU (escaped bytes), so no pair is formed that was not there.
Text from_utf16(std::u16string_view units)
{
    Text out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size();) {
        UChar32 c;
        U16_NEXT(units.data(), i, units.size(), c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

// Runs one of ICU's whole-string case mappings with the root locale, so the
// result never depends on the user's language settings. Nothing when ICU
// fails (it can only run out of memory here); callers fall back to the
// simple mappings of single code points.
template <class Mapping>
std::optional<std::u16string> map_case(const std::u16string& source, Mapping mapping)
{
    std::u16string out(source.size() + 8, u'\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            mapping(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                    reinterpret_cast<const UChar*>(source.data()),
                    static_cast<int32_t>(source.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
}

// Unicode's default full lower-casing maps every code point as its simple
// lower-case mapping does, except two (SpecialCasing.txt, language-neutral
// part): U+0130 becomes i followed by U+0307, and the capital sigma depends
// on its context (Final_Sigma). Texts without these two are lowered code
// point by code point; the rest go through ICU's string mapping.
bool needs_context_lowering(char32_t c) { return c == 0x0130 || c == 0x03A3; }

char32_t simple_lower(char32_t c)
{
    if (c < 0x80) {
        return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
    }
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

}  // namespace

Text full_lower(TextView text)
{
    const bool context_free = std::none_of(text.begin(), text.end(), needs_context_lowering);
    if (!context_free) {
        if (const std::optional<std::u16string> lowered = map_case(to_utf16(text), u_strToLower)) {
            return from_utf16(*lowered);
        }
    }
    Text out(text);
    for (char32_t& c : out) {
        c = simple_lower(c);
    }
    return out;
}

char32_t simple_upper(char32_t c)
{
    return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

FoldKey fold_key(char32_t c)
{
    FoldKey key;
    if (c < 0x80) {
        key.units[0] = (c >= U'a' && c <= U'z') ? c - (U'a' - U'A') : c;
        return key;
    }
    // Keys of other code points go through ICU's string mapping, which
    // costs a few allocations; a search compares every code point of every
    // name, mostly the same few hundred, so each thread keeps the keys it
    // has made.
    struct KnownKeys;
    auto& known = per_thread<KnownKeys, std::unordered_map<char32_t, FoldKey>>();
    if (const auto found = known.find(c); found != known.end()) {
        return found->second;
    }
    const auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    const std::optional<std::u16string> mapped =
        map_case(to_utf16(TextView(&lower, 1)), u_strToUpper);
    const Text upper = mapped
                           ? from_utf16(*mapped)
                           : Text(1, static_cast<char32_t>(u_toupper(static_cast<UChar32>(lower))));
    std::copy_n(upper.begin(), std::min<std::size_t>(upper.size(), 3), key.units);
    // A key made without ICU's mapping (it ran out of memory) is not kept.
    if (mapped) {
        known.emplace(c, key);
    }
    return key;
}

void append_lower_sort_key(std::string& key, std::string_view bytes)
{
    const std::size_t start = key.size();
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            // A run of ASCII is lowered into room made for all of it at once.
            std::size_t run_end = i + 1;
            while (run_end < bytes.size() && static_cast<unsigned char>(bytes[run_end]) < 0x80) {
                ++run_end;
            }
            const std::size_t at = key.size();
            key.resize(at + (run_end - i));
            char* out = key.data() + at;
            for (; i < run_end; ++i) {
                const char ascii = bytes[i];
                *out++ =
                    ascii >= 'A' && ascii <= 'Z' ? static_cast<char>(ascii + ('a' - 'A')) : ascii;
            }
            continue;
        }
        char32_t c;
        if (const std::size_t length = utf8::sequence_length(bytes, i, c)) {
            if (needs_context_lowering(c)) {
                key.resize(start);
                for (char32_t lower : full_lower(decode_name(bytes))) {
                    utf8::append(key, lower);
                }
                return;
            }
            utf8::append(key, simple_lower(c));
            i += length;
        } else {
            utf8::append(key, ESCAPE_BASE + byte);
            ++i;
        }
    }
}

Text fold_case(TextView text)
{
    Text out(text);
    for (char32_t& c : out) {
        c = c < 0x80
                ? simple_lower(c)
                : static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    }
    return out;
}

Text other_case(TextView text)
{
    Text out(text);
    for (char32_t& c : out) {
        const auto upper = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
        c = upper != c ? upper : static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    }
    return out;
}

std::string lower_key(TextView text)
{
    std::string key;
    for (char32_t lower : full_lower(text)) {
        utf8::append(key, lower);
    }
    return key;
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

}  // namespace quorvane
