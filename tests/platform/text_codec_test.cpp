#include <gtest/gtest.h>

#include "platform/text.hpp"
#include "platform/utf16.hpp"
#ifdef _WIN32
#include "platform/windows/wide.hpp"
#endif

namespace quorvane {
namespace {

TEST(NameBytes, ValidUtf8DecodesToCodePoints)
{
    EXPECT_EQ(decode_name("caf\xC3\xA9"), U"caf\u00E9");
    EXPECT_EQ(decode_name("\xF0\x9F\x93\xB7.jpg"), U"\U0001F4F7.jpg");
}

TEST(NameBytes, InvalidBytesRoundTripExactly)
{
    // A Latin-1 name, a truncated sequence, an overlong slash, an encoded
    // surrogate and a byte above U+10FFFF: each bad byte is escaped on its own.
    const std::string names[] = {
        "r\xE9sum\xE9.txt", "end\xE2\x82",         "\xC0\xAF", "\xED\xA0\x80x", "\xF5\x80\x80\x80",
        "\xFF\xFE",         "mixed-\xC3\xA9-\xE9",
    };
    for (const std::string& bytes : names) {
        const Text text = decode_name(bytes);
        EXPECT_EQ(encode_name(text), bytes);
        for (char32_t c : text) {
            EXPECT_TRUE(c < 0xD800 || c > 0xDFFF || (c >= 0xDC80 && c <= 0xDCFF));
        }
    }
    EXPECT_EQ(decode_name("r\xE9s"), (Text{U'r', 0xDCE9, U's'}));
    EXPECT_EQ(to_display_utf8(decode_name("r\xE9s")), "r<0xE9>s");
}

// Windows names are UTF-16 units that need not pair up: every such name
// comes back from its path text as the units it was read as. The rule runs
// on every system; on Windows the API's own wide strings take it too.
TEST(WideNames, RoundTripEveryUnitSequence)
{
    const struct {
        std::u16string units;
        std::string text;
    } cases[] = {
        {u"caf\u00E9.txt", "caf\xC3\xA9.txt"},
        {u"\U0001F4F7.jpg", "\xF0\x9F\x93\xB7.jpg"},  // a pair: one code point, four bytes
        {{u'a', char16_t(0xD800), u'b'},
         "a\xED\xA0\x80"
         "b"},                                 // a lone lead surrogate
        {{char16_t(0xDC80)}, "\xED\xB2\x80"},  // a lone trail surrogate
        {{char16_t(0xDC00), char16_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80"},  // trail, lead
        {{char16_t(0xD83D)}, "\xED\xA0\xBD"},  // a lead surrogate at the end
        {u"", ""},
    };
    for (const auto& c : cases) {
        const std::string text = from_utf16(std::u16string_view(c.units));
        EXPECT_EQ(text, c.text) << to_display_utf8(decode_name(c.text));
        EXPECT_EQ(to_utf16<char16_t>(text), c.units) << to_display_utf8(decode_name(c.text));
        // The text layer reads such a path text and writes it back unchanged.
        EXPECT_EQ(encode_name(decode_name(text)), text);
#ifdef _WIN32
        const std::wstring wide(c.units.begin(), c.units.end());
        EXPECT_EQ(to_wide(from_wide(wide)), wide);
        EXPECT_EQ(from_wide(wide), c.text);
#endif
    }
    // Bytes that are no sequence become the replacement character, which
    // names no file, never another existing name.
    EXPECT_EQ(to_utf16<char16_t>("a\xFF"
                                 "b"),
              u"a\uFFFDb");
    EXPECT_EQ(to_utf16<char16_t>("\xC0\xAF"), u"\uFFFD\uFFFD");
}

}  // namespace
}  // namespace quorvane
