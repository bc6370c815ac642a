#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "core/count_text.hpp"

namespace quorvane {
namespace {

constexpr std::nullopt_t NONE = std::nullopt;

// One table for both readings of a count's text: the number it begins with
// (what an arrow step moves) and the whole text as a count (what the name
// rules use), which allows nothing but blanks after the number.
TEST(Counts, LeadingNumberAndWholeTextCount)
{
    const struct {
        Text text;
        std::optional<std::int64_t> leading;
        std::optional<std::int64_t> count;
    } cases[] = {
        {U"0", 0, 0},
        {U"7", 7, 7},
        {U"-3", -3, -3},
        {U"+4", 4, 4},
        {U"2.9", 2, 2},
        {U"-2.5", -2, -2},
        {U"-0.5", 0, 0},
        {U"12000", 12000, 12000},
        {U"007", 7, 7},
        {U"  5 ", 5, 5},
        // Blanks are Unicode White_Space: a tab and an ideographic space too.
        {U"\t5\u3000", 5, 5},
        {U"\u30005", 5, 5},
        {U"5.", 5, 5},
        {U".5", 0, 0},
        {U"-.9", 0, 0},
        {U"99999999999999999999999", INT64_MAX, INT64_MAX},
        {U"-99999999999999999999999", INT64_MIN, INT64_MIN},
        {U"9223372036854775807", INT64_MAX, INT64_MAX},
        {U"-9223372036854775808", INT64_MIN, INT64_MIN},
        // A number followed by other text: a leading number, but no count.
        {U" 7.9x", 7, NONE},
        {U"1e3", 1, NONE},
        {U"0x10", 0, NONE},
        {U"1 2", 1, NONE},
        {U"1.2.3", 1, NONE},
        {U"1_000", 1, NONE},
        // No number at the start at all.
        {U"", NONE, NONE},
        {U"  ", NONE, NONE},
        {U"abc", NONE, NONE},
        {U".", NONE, NONE},
        {U"-", NONE, NONE},
        {U"--1", NONE, NONE},
        {U"\uFF15", NONE, NONE},
        {U"inf", NONE, NONE},
        {U"nan", NONE, NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_display_utf8(c.text));
        const std::optional<LeadingNumber> leading = read_leading_number(c.text);
        EXPECT_EQ(leading ? std::optional(leading->whole) : std::nullopt, c.leading);
        EXPECT_EQ(read_count(c.text), c.count);
    }
}

TEST(Counts, UnreadableSettingNamesItsLabel)
{
    const Result<std::int64_t> bad = read_count_setting("Mid chars", U"abc");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind, COUNT_NOT_A_NUMBER);
    EXPECT_EQ(bad.error().message, "Mid chars is not a number: \"abc\"");
    EXPECT_EQ(read_count_setting("Prefix chars", U"").error().message,
              "Prefix chars is not a number: \"\"");
    const Result<std::int64_t> good = read_count_setting("Mid start", U"3.7");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value(), 3);
}

}  // namespace
}  // namespace quorvane
