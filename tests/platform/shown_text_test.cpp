// Names as a person is shown them: every character that would hide what a
// name is stands as a mark, and nothing else changes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shown_text.hpp"
#include "platform/utf16.hpp"

namespace quorvane {
namespace {

// The marks of `shown` as the text they stand as.
std::vector<std::string> mark_texts(const ShownText& shown)
{
    std::vector<std::string> out;
    for (const ShownText::Span& mark : shown.marks) {
        out.push_back(shown.utf8.substr(mark.begin, mark.end - mark.begin));
    }
    return out;
}

struct Case {
    std::string name;  // bytes, as a name on disk
    std::string shown;
    std::vector<std::string> marks;
};

// Checks each case through both ways in: a name's bytes and its code points.
void expect_shown(const std::vector<Case>& cases, PathStyle style)
{
    for (const Case& c : cases) {
        ShownText from_bytes{"[", {}};
        append_shown_name(from_bytes, c.name, style);
        EXPECT_EQ(from_bytes.utf8, "[" + c.shown) << c.shown;
        EXPECT_EQ(mark_texts(from_bytes), c.marks) << c.shown;

        ShownText from_text;
        append_shown(from_text, decode_name(c.name), style);
        EXPECT_EQ(from_text.utf8, c.shown);
        EXPECT_EQ(mark_texts(from_text), c.marks) << c.shown;
    }
}

TEST(ShownText, HiddenCharactersAndBytesAreMarked)
{
    expect_shown(
        {
            // Direction controls: an executable that would read as a PDF.
            {"invoice\u202Efdp.exe", "invoice<U+202E>fdp.exe", {"<U+202E>"}},
            {"lri\u2066x\u2069.txt", "lri<U+2066>x<U+2069>.txt", {"<U+2066>", "<U+2069>"}},
            {"\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u2067\u2068",
             "<U+061C><U+200E><U+200F><U+202A><U+202B><U+202C><U+202D><U+2067><U+2068>",
             {"<U+061C>", "<U+200E>", "<U+200F>", "<U+202A>", "<U+202B>", "<U+202C>", "<U+202D>",
              "<U+2067>", "<U+2068>"}},
            // Control characters: C0, DEL and C1.
            {"line\nbreak.txt", "line<U+000A>break.txt", {"<U+000A>"}},
            {"tab\t.txt", "tab<U+0009>.txt", {"<U+0009>"}},
            {"esc\x1B[31m\x7F", "esc<U+001B>[31m<U+007F>", {"<U+001B>", "<U+007F>"}},
            {"\r\xC2\x85\xC2\x9B",
             "<U+000D><U+0085><U+009B>",
             {"<U+000D>", "<U+0085>", "<U+009B>"}},
            // Default-ignorable code points, and the line and paragraph
            // separators.
            {"zero\u200Bwidth.txt", "zero<U+200B>width.txt", {"<U+200B>"}},
            {"a\u200Cb\u200Dc", "a<U+200C>b<U+200D>c", {"<U+200C>", "<U+200D>"}},
            {"soft\u00ADhyphen", "soft<U+00AD>hyphen", {"<U+00AD>"}},
            {"\u2060\u2062\u2064\uFEFF\u034F\u3164\u180E",
             "<U+2060><U+2062><U+2064><U+FEFF><U+034F><U+3164><U+180E>",
             {"<U+2060>", "<U+2062>", "<U+2064>", "<U+FEFF>", "<U+034F>", "<U+3164>", "<U+180E>"}},
            {"tag\U000E0041\U000E007F", "tag<U+E0041><U+E007F>", {"<U+E0041>", "<U+E007F>"}},
            {"\u2028\u2029", "<U+2028><U+2029>", {"<U+2028>", "<U+2029>"}},
            // Variation selectors that choose nothing: after a letter, a
            // digit that is no keycap, a second one, and the ideographic
            // ones, which would make two names look alike.
            {"a\uFE0F\uFE00", "a<U+FE0F><U+FE00>", {"<U+FE0F>", "<U+FE00>"}},
            {"1\uFE0F.txt", "1<U+FE0F>.txt", {"<U+FE0F>"}},
            {"\u2764\uFE0F\uFE0F", "\u2764\uFE0F<U+FE0F>", {"<U+FE0F>"}},
            {"\u6F22\U000E0100", "\u6F22<U+E0100>", {"<U+E0100>"}},
            // Joiners that join no emoji.
            {"\U0001F600\u200D", "\U0001F600<U+200D>", {"<U+200D>"}},
            {"\U0001F600\u200Dx", "\U0001F600<U+200D>x", {"<U+200D>"}},
            {"\u200D\U0001F600", "<U+200D>\U0001F600", {"<U+200D>"}},
            {"\U0001F3FB\u200D\U0001F600", "\U0001F3FB<U+200D>\U0001F600", {"<U+200D>"}},
            // On Linux a byte that is no part of UTF-8 is a byte, also the
            // encoded form of a surrogate.
            {"r\xE9sum\xE9.txt", "r<0xE9>sum<0xE9>.txt", {"<0xE9>", "<0xE9>"}},
            {"\xED\xA0\x80x\xFF",
             "<0xED><0xA0><0x80>x<0xFF>",
             {"<0xED>", "<0xA0>", "<0x80>", "<0xFF>"}},
            {"end\xE2\x82", "end<0xE2><0x82>", {"<0xE2>", "<0x82>"}},
        },
        PathStyle::Posix);
}

TEST(ShownText, WhatIsMeantShowsAsItIs)
{
    expect_shown(
        {
            {"plain name.txt", "plain name.txt", {}},
            // Text that looks like a mark is the name's own, not a mark.
            {"<U+202E><0xE9>.txt", "<U+202E><0xE9>.txt", {}},
            {"caf\u00E9 e\u0301 \u00A0\u3000", "caf\u00E9 e\u0301 \u00A0\u3000", {}},
            {"\u05E9\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645 \u6F22\u5B57 \u0915\u094D\u0937",
             "\u05E9\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645 \u6F22\u5B57 \u0915\u094D\u0937",
             {}},
            // Emoji sequences stay whole: a family, a flag with a rainbow,
            // a skin tone before the joiner, keycaps and presentations.
            {"\U0001F468\u200D\U0001F469\u200D\U0001F467.jpg",
             "\U0001F468\u200D\U0001F469\u200D\U0001F467.jpg",
             {}},
            {"\U0001F3F3\uFE0F\u200D\U0001F308", "\U0001F3F3\uFE0F\u200D\U0001F308", {}},
            {"\U0001F469\U0001F3FD\u200D\U0001F4BB", "\U0001F469\U0001F3FD\u200D\U0001F4BB", {}},
            {"1\uFE0F\u20E3#\uFE0F\u20E3*\uFE0E\u20E3",
             "1\uFE0F\u20E3#\uFE0F\u20E3*\uFE0E\u20E3",
             {}},
            {"\u2764\uFE0F \u2764\uFE0E \U0001F4F7", "\u2764\uFE0F \u2764\uFE0E \U0001F4F7", {}},
            {"", "", {}},
        },
        PathStyle::Posix);
}

// A Windows name is UTF-16 units that need not pair; an unpaired surrogate,
// carried in the path text in its three-byte form, is marked as the code
// point it is. The rule holds on every system.
TEST(ShownText, UnpairedSurrogatesOfWindowsNamesAreMarked)
{
    const struct {
        std::u16string units;
        std::string shown;
    } cases[] = {
        {{u'a', char16_t(0xD800), u'b'}, "a<U+D800>b"},
        {{char16_t(0xDC80)}, "<U+DC80>"},
        {{char16_t(0xDC00), char16_t(0xD800)}, "<U+DC00><U+D800>"},
        {{u'x', char16_t(0xD83D)}, "x<U+D83D>"},
        {u"\U0001F4F7\u202E.jpg", "\U0001F4F7<U+202E>.jpg"},
    };
    for (const auto& c : cases) {
        ShownText shown;
        append_shown_name(shown, from_utf16(std::u16string_view(c.units)), PathStyle::Windows);
        EXPECT_EQ(shown.utf8, c.shown);
    }
    // Bytes that are no encoded surrogate stay bytes there too.
    ShownText shown;
    append_shown_name(shown, "\xED\xA0x\xFF", PathStyle::Windows);
    EXPECT_EQ(shown.utf8, "<0xED><0xA0>x<0xFF>");
}

// Messages take the same marks, so a name cannot add a line of its own or
// turn the text around it.
TEST(ShownText, MessagesTakeTheSameMarks)
{
    EXPECT_EQ(to_display_utf8(decode_name("a\nb\u202E\xE9")), "a<U+000A>b<U+202E><0xE9>");
    EXPECT_EQ(to_display_utf8(Text{U'b', char32_t{0xD800}, char32_t{0x110000}}),
              "b<U+D800><U+110000>");
    EXPECT_EQ(to_display_utf8(U"caf\u00E9 \U0001F468\u200D\U0001F469"),
              "caf\u00E9 \U0001F468\u200D\U0001F469");
}

}  // namespace
}  // namespace quorvane
