#include <gtest/gtest.h>

#include <algorithm>

#include <unicode/ustring.h>

#include "platform/text.hpp"

namespace quorvane {
namespace {

TEST(CaseMapping, FullLowerCasing)
{
    const struct {
        Text in, out;
    } cases[] = {
        {U"IMG_0042", U"img_0042"},
        {U"\u0130", U"i\u0307"},             // capital I with dot above: two code points
        {U"\u0391\u03A3", U"\u03B1\u03C2"},  // sigma at the end of a word is final
        {U"\u03A3\u0391", U"\u03C3\u03B1"},  // a sigma that starts a word is not
        {U"\u03A3", U"\u03C3"},
        {U"\u0391\u03A3 \u03B1\u03C3", U"\u03B1\u03C2 \u03B1\u03C3"},
        {U"\u017Ftop", U"\u017Ftop"},              // long s is already lower case
        {U"\U00010400", U"\U00010428"},            // Deseret, outside the BMP
        {Text{U'A', 0xDCE9}, Text{U'a', 0xDCE9}},  // escaped bytes pass through
    };
    for (const auto& c : cases) {
        EXPECT_EQ(full_lower(c.in), c.out);
    }
}

// full_lower maps most texts code point by code point; this checks that
// against ICU's string mapping for every code point there is, alone and
// after a cased letter (where a context rule could apply).
TEST(CaseMapping, FullLowerAgreesWithIcuForEveryCodePoint)
{
    const auto icu_lower = [](const std::u16string& source) {
        std::u16string out(source.size() * 3 + 4, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                         reinterpret_cast<const UChar*>(source.data()),
                         static_cast<int32_t>(source.size()), "", &status);
        out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
        return out;
    };
    const auto utf16 = [](TextView text) {
        std::u16string out;
        for (char32_t c : text) {
            if (c < 0x10000) {
                out.push_back(static_cast<char16_t>(c));
            } else {
                out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
            }
        }
        return out;
    };
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF && mismatches < 5; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        for (const Text& text : {Text{c}, Text{U'A', c}}) {
            if (utf16(full_lower(text)) != icu_lower(utf16(text))) {
                ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
                ++mismatches;
            }
        }
    }
}

TEST(CaseMapping, SortKeysCompareByLowerCasedCodePoints)
{
    const auto key = [](std::string_view bytes) {
        std::string k;
        append_lower_sort_key(k, bytes);
        return k;
    };
    EXPECT_EQ(key("Sub/X.TXT"), "sub/x.txt");
    EXPECT_EQ(key("\xC3\x89T\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(key("\xCE\x91\xCE\xA3/\xCE\xA3"),
              "\xCE\xB1\xCF\x82/\xCF\x83");     // final sigma per component
    EXPECT_EQ(key("\xC4\xB0x"), "i\xCC\x87x");  // I with dot above: two code points
    // Keys in the order of their code points: U+00E9 < escaped byte
    // (U+DCE9) < U+E000 < U+1F4F7.
    const std::string ordered[] = {key("\xC3\xA9"), key("\xE9"), key("\xEE\x80\x80"),
                                   key("\xF0\x9F\x93\xB7")};
    EXPECT_TRUE(std::is_sorted(std::begin(ordered), std::end(ordered)));
}

TEST(CaseMapping, FoldKeysEqualExactlyTheCaseVariants)
{
    const Text equal_groups[] = {
        U"sS\u017F",            // s, S, long s
        U"iI\u0131\u0130",      // i, I, dotless i, I with dot above
        U"\u03C3\u03C2\u03A3",  // sigma forms
        U"\u00B5\u03BC\u039C",  // micro sign, mu
        U"k\u212A",             // k and the Kelvin sign
    };
    for (const Text& group : equal_groups) {
        for (char32_t c : group) {
            EXPECT_EQ(fold_key(c), fold_key(group[0])) << static_cast<unsigned>(c);
        }
    }
    EXPECT_NE(fold_key(U's'), fold_key(U't'));
    EXPECT_NE(fold_key(U'i'), fold_key(U'j'));
    EXPECT_NE(fold_key(U'\u03C3'), fold_key(U'\u03C4'));
    // The sharp s keeps its full upper-case form of two letters, so it is not
    // equal to a single s.
    EXPECT_EQ(fold_key(U'\u00DF'), (FoldKey{{U'S', U'S', 0}}));
}

}  // namespace
}  // namespace quorvane
