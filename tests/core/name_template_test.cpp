#include <gtest/gtest.h>

#include "core/name_rules.hpp"

namespace quorvane {
namespace {

// Fields: PREFIX "AB", MID "cde", SUFFIX "" and SEQUENCE 7 ("007").
std::optional<Text> expand(TextView pattern)
{
    return expand_template(pattern, Parts{U"AB", U"cde", U""}, 7);
}

TEST(Template, ExpandsFieldsAndSpecifications)
{
    const struct {
        Text pattern, expected;
    } cases[] = {
        {U"", U""},
        {U"plain", U"plain"},
        {U"{PREFIX}{MID}{SUFFIX}{SEQUENCE}", U"ABcde007"},
        {U"{{}}{{MID}}", U"{}{MID}"},
        {U"{MID:}", U"cde"},
        {U"{MID:s}", U"cde"},
        {U"{MID:5}", U"cde  "},
        {U"{MID:>5}", U"  cde"},
        {U"{MID:^6}", U" cde  "},
        {U"{MID:*^7}", U"**cde**"},
        {U"{MID:*^6}", U"*cde**"},
        {U"{MID: <5}", U"cde  "},
        {U"{MID::>5}", U"::cde"},
        {U"{MID:\U0001F4F7>4}", U"\U0001F4F7cde"},
        {U"{MID:05}", U"cde00"},
        {U"{MID:<05}", U"cde00"},
        {U"{MID:x>05}", U"xxcde"},
        {U"{MID:010.2s}", U"cd00000000"},
        {U"{MID:.0}", U""},
        {U"{MID:.9}", U"cde"},
        {U"{MID:2}", U"cde"},
        {U"{SUFFIX:-^3}", U"---"},
        {U"{SEQUENCE:.2}", U"00"},
        {U"{MID:4096}", U"cde" + Text(4093, U' ')},
        {U"{MID:.99999999999999999999999}", U"cde"},
    };
    for (const auto& c : cases) {
        const std::optional<Text> expanded = expand(c.pattern);
        ASSERT_TRUE(expanded.has_value()) << to_display_utf8(c.pattern);
        EXPECT_EQ(*expanded, c.expected) << to_display_utf8(c.pattern);
    }
}

TEST(Template, MalformedTemplatesFailAsAWhole)
{
    const Text malformed[] = {
        // Field names: exact, case-sensitive, no blanks, no other names.
        U"{Sequence}",
        U"{ MID}",
        U"{MID }",
        U"{NAME}",
        U"{}",
        U"{0}",
        U"{:5}",
        // Lone and unclosed braces.
        U"{",
        U"}",
        U"a}b",
        U"{MID",
        U"{MID}}",
        U"x{{MID}",
        U"{MID:5",
        // Forms beyond plain fields.
        U"{MID[0]}",
        U"{MID.upper}",
        U"{MID!s}",
        U"{MID!r}",
        U"{MID:{PREFIX}}",
        U"{MID:{{}",
        U"{MID:<{SEQUENCE}}",
        // Specification elements for numbers, and other types.
        U"{MID:+}",
        U"{MID:-}",
        U"{MID: }",
        U"{MID:-5}",
        U"{MID:=5}",
        U"{MID:x=5}",
        U"{MID:#}",
        U"{MID:,}",
        U"{MID:_}",
        U"{MID:z}",
        U"{MID:d}",
        U"{SEQUENCE:d}",
        U"{MID:5d}",
        U"{MID:.}",
        U"{MID:.s}",
        U"{MID:ss}",
        U"{MID:s5}",
        U"{MID:5,}",
        U"{MID:x5}",
        U"{MID:.2.3}",
        // One bad field spoils the rest.
        U"{PREFIX}{MID}{BAD}",
    };
    for (const Text& pattern : malformed) {
        EXPECT_EQ(expand(pattern), std::nullopt) << to_display_utf8(pattern);
    }
}

// A width past the bound is read like any other and gives a name past the
// bound, which the preview shows cut and a batch refuses as too long.
TEST(Template, WidthsPastTheBoundGiveANamePastIt)
{
    for (const Text pattern : {U"{MID:4097}", U"{MID:5000}", U"{PREFIX}{MID:>999999999}",
                               U"{MID:99999999999999999999999999}{SUFFIX:9999}"}) {
        const std::optional<Text> expanded = expand(pattern);
        ASSERT_TRUE(expanded) << to_display_utf8(pattern);
        EXPECT_TRUE(is_too_long(*expanded)) << to_display_utf8(pattern);
        EXPECT_EQ(expanded->size(), NAME_BOUND + 1) << to_display_utf8(pattern);
    }
    const std::optional<Text> at_bound = expand(U"{MID:4096}");
    ASSERT_TRUE(at_bound);
    EXPECT_FALSE(is_too_long(*at_bound));
}

}  // namespace
}  // namespace quorvane
