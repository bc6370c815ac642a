// The shown form of names and texts: marks for whatever would hide what a
// name is, found by ICU's character properties.

#include "platform/shown_text.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/utf8.hpp"

namespace quorvane {
namespace {

constexpr char32_t ESCAPE_BASE = 0xDC00;
constexpr char32_t ZERO_WIDTH_JOINER = 0x200D;
constexpr char32_t TEXT_PRESENTATION = 0xFE0E;
constexpr char32_t EMOJI_PRESENTATION = 0xFE0F;
constexpr char32_t COMBINING_KEYCAP = 0x20E3;

bool is_printable_ascii(char32_t c) { return c >= 0x20 && c < 0x7F; }

bool is_escaped_byte(char32_t c) { return c >= ESCAPE_BASE + 0x80 && c <= ESCAPE_BASE + 0xFF; }

bool has(char32_t c, UProperty property)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), property) != 0;
}

// Whether `c`, taken alone, is shown as a mark: a lone surrogate or no code
// point at all, a control character, a line or paragraph separator, or a
// default-ignorable code point (which takes in the direction controls, the
// joiners, the variation selectors and the tag characters).
bool hides(char32_t c)
{
    if (c > 0x10FFFF || utf8::is_surrogate(c)) {
        return true;
    }
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return has(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    }
}

// Whether the joiner at text[i] joins two emoji into one (a family, a flag
// with a rainbow): a pictograph before it, past the presentation selector
// and skin tone it may carry, and a pictograph after it.
bool joins_emoji(TextView text, std::size_t i)
{
    if (i + 1 >= text.size() || !has(text[i + 1], UCHAR_EXTENDED_PICTOGRAPHIC)) {
        return false;
    }
    std::size_t before = i;
    while (before > 0 && (text[before - 1] == EMOJI_PRESENTATION ||
                          has(text[before - 1], UCHAR_EMOJI_MODIFIER))) {
        --before;
    }
    return before > 0 && has(text[before - 1], UCHAR_EXTENDED_PICTOGRAPHIC);
}

// Whether the presentation selector at text[i] chooses how the emoji before
// it is drawn. A digit, "#" and "*" are emoji only as keycaps, with the
// keycap mark after the selector; elsewhere the selector would hide behind
// an ordinary character.
bool chooses_presentation(TextView text, std::size_t i)
{
    if (i == 0 || !has(text[i - 1], UCHAR_EMOJI)) {
        return false;
    }
    return text[i - 1] >= 0x80 || (i + 1 < text.size() && text[i + 1] == COMBINING_KEYCAP);
}

// Whether the invisible code point at text[i] is part of what the text
// means, and so is left to the font.
bool is_meant(TextView text, std::size_t i)
{
    switch (text[i]) {
    case ZERO_WIDTH_JOINER:
        return joins_emoji(text, i);
    case TEXT_PRESENTATION:
    case EMOJI_PRESENTATION:
        return chooses_presentation(text, i);
    default:
        return false;
    }
}

// The surrogate whose three-byte form begins at text[i] as escaped bytes:
// a Windows path text carries an unpaired surrogate this way, and
// decode_name escapes each of its bytes.
std::optional<char32_t> escaped_surrogate(TextView text, std::size_t i)
{
    if (i + 2 >= text.size() || text[i] != ESCAPE_BASE + 0xED) {
        return std::nullopt;
    }
    const char32_t second = text[i + 1] - ESCAPE_BASE;
    const char32_t third = text[i + 2] - ESCAPE_BASE;
    if (!is_escaped_byte(text[i + 1]) || !is_escaped_byte(text[i + 2]) || second < 0xA0 ||
        second > 0xBF || third > 0xBF) {
        return std::nullopt;
    }
    return 0xD000 | ((second & 0x3F) << 6) | (third & 0x3F);
}

void append_mark(ShownText& out, const char* format, char32_t value)
{
    char mark[16];
    const int length = std::snprintf(mark, sizeof mark, format, static_cast<unsigned>(value));
    const std::size_t begin = out.utf8.size();
    out.utf8.append(mark, static_cast<std::size_t>(length));
    out.marks.push_back({begin, out.utf8.size()});
}

constexpr char CODE_POINT_MARK[] = "<U+%04X>";
constexpr char BYTE_MARK[] = "<0x%02X>";

}  // namespace

void append_shown(ShownText& out, TextView text, PathStyle style)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (is_printable_ascii(c)) {
            out.utf8.push_back(static_cast<char>(c));
        } else if (!is_escaped_byte(c)) {
            if (hides(c) && !is_meant(text, i)) {
                append_mark(out, CODE_POINT_MARK, c);
            } else {
                utf8::append(out.utf8, c);
            }
        } else if (const auto surrogate =
                       style == PathStyle::Windows ? escaped_surrogate(text, i) : std::nullopt) {
            append_mark(out, CODE_POINT_MARK, *surrogate);
            i += 2;
        } else {
            append_mark(out, BYTE_MARK, c - ESCAPE_BASE);
        }
    }
}

void append_shown_name(ShownText& out, std::string_view bytes, PathStyle style)
{
    const bool printable = std::all_of(bytes.begin(), bytes.end(), [](char byte) {
        return is_printable_ascii(static_cast<unsigned char>(byte));
    });
    if (printable) {
        out.utf8 += bytes;
    } else {
        append_shown(out, decode_name(bytes), style);
    }
}

std::string to_display_utf8(TextView text)
{
    ShownText shown;
    append_shown(shown, text);
    return std::move(shown.utf8);
}

}  // namespace quorvane
