#include <gtest/gtest.h>

#include "platform/text.hpp"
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
    EXPECT_EQ(to_display_utf8(decode_name("r\xE9s")), "r\xEF\xBF\xBDs");
}

#ifdef _WIN32
// Windows names are UTF-16 units that need not pair up: every such name
// comes back from its path text as the units it was read as.
TEST(WideNames, RoundTripEveryUnitSequence)
{
    const std::wstring names[] = {
        L"caf\u00E9.txt",
        L"\U0001F4F7.jpg",                               // a pair: one code point, four bytes
        std::wstring{L'a', wchar_t(0xD800), L'b'},       // a lone lead surrogate
        std::wstring{wchar_t(0xDC80)},                   // a lone trail surrogate
        std::wstring{wchar_t(0xDC00), wchar_t(0xD800)},  // trail before lead: no pair
    };
    for (const std::wstring& name : names) {
        EXPECT_EQ(to_wide(from_wide(name)), name);
        // The text layer reads such a path text and writes it back unchanged.
        EXPECT_EQ(encode_name(decode_name(from_wide(name))), from_wide(name));
    }
    EXPECT_EQ(from_wide(L"caf\u00E9"), "caf\xC3\xA9");
    EXPECT_EQ(from_wide(L"\U0001F4F7"), "\xF0\x9F\x93\xB7");
}
#endif

}  // namespace
}  // namespace quorvane
