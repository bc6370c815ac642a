#include <gtest/gtest.h>

#include "core/name_rules.hpp"

namespace quorvane {
namespace {

TEST(SplitName, StemAndExtension)
{
    const struct {
        Text name, stem, extension;
    } cases[] = {
        {U"report.final.pdf", U"report.final", U".pdf"},
        {U".profile", U".profile", U""},
        {U"notes.", U"notes.", U""},
        {U"..cfg", U".", U".cfg"},
        {U"README", U"README", U""},
        {U"a.b", U"a", U".b"},
        {U"", U"", U""},
    };
    for (const auto& c : cases) {
        const SplitName split = split_name(c.name);
        EXPECT_EQ(split.stem, c.stem) << to_display_utf8(c.name);
        EXPECT_EQ(split.extension, c.extension) << to_display_utf8(c.name);
    }
}

struct MatchCase {
    Text name, match, replacement, expected;
};

TEST(SpecificMatch, NewNames)
{
    const MatchCase cases[] = {
        {U"IMG_0042.JPG", U"img", U"photo", U"photo_0042.JPG"},
        {U"scan_Scan_SCAN.tif", U"scan", U"S", U"S_S_S.tif"},
        {U"report.final.pdf", U".final", U"", U"report.pdf"},
        {U"aaaa.txt", U"aa", U"b", U"bb.txt"},
        {U"aaa.txt", U"aa", U"b", U"ba.txt"},
        {U"archive.tar.gz", U"TAR", U"zip", U"archive.zip.gz"},
        {U"notes.txt", U"txt", U"x", U"notes.txt"},  // only the extension holds it
        {U"notes.txt", U"s.t", U"x", U"notes.txt"},  // would reach into the extension
        {U"notes.txt", U"", U"x", U"notes.txt"},
        {U".profile", U"pro", U"PRO", U".PROfile"},
        {U"img.jpg", U"IMG", U"", U".jpg"},
        {U"README", U"readme", U"", U""},
        {U"x[1](2)", U"[1](2)", U"y", U"xy"},  // no pattern syntax
        {U"a.b*c", U".", U"-", U"a.b*c"},      // a dot matches only a dot
        {U"notes", U" no", U"x", U"notes"},    // blanks belong to the match
        {U"a b", U" ", U"_", U"a_b"},
        {U"Photo", U"o", U"\\n", U"Ph\\nt\\n"},  // the replacement is literal
        {U"Photo", U"PHOTO", U"\\g<0>", U"\\g<0>"},
        // Case rules: the containment test lower-cases whole texts, the search
        // compares code points by their case keys.
        {U"\u017Ftop.txt", U"s", U"x", U"\u017Ftop.txt"},  // containment fails
        {U"\u017FsS.txt", U"s", U"x", U"xxx.txt"},         // search finds long s too
        {U"\u0391\u03A3 \u03B1\u03C3", U"\u03C3", U"x", U"\u0391x \u03B1x"},
        {U"\u0391\u03A3", U"\u03C3", U"x", U"\u0391\u03A3"},  // final sigma: no containment
        {U"\u0130stanbul", U"i\u0307", U"x",
         U"\u0130stanbul"},                         // passes test, search finds no 2-point run
        {U"KIRMIZI", U"\u0131", U"y", U"KIRMIZI"},  // lower-cased stem has no dotless i
        {U"kirmizi\u0131", U"\u0131", U"y", U"kyrmyzyy"},   // but then every i is an occurrence
        {U"\u00B5 \u03BC", U"\u03BC", U"x", U"x x"},        // micro sign and mu
        {U"\u00B5m.dat", U"\u03BC", U"u", U"\u00B5m.dat"},  // micro sign lower-cases to itself
        {U"STRASSE", U"\u00DF", U"x", U"STRASSE"},
        {U"\U0001F4F7photo", U"PHOTO", U"pic", U"\U0001F4F7pic"},
        {Text{U'r', 0xDCE9, U's', U'.', U't'}, U"S", U"z", Text{U'r', 0xDCE9, U'z', U'.', U't'}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_new_name(c.name, c.match, c.replacement), c.expected)
            << to_display_utf8(c.name) << " / " << to_display_utf8(c.match);
    }
}

TEST(SpecificMatch, ContainmentTest)
{
    const struct {
        Text name, match;
        bool contained;
    } cases[] = {
        {U"report.abc", U"abc", false},  // the extension is not searched
        {U".abc", U"abc", true},
        {U"xABCy.txt", U"abc", true},
        {U"anything", U"", true},
        {U"notes", U" ", false},
        {U"my notes.txt", U" ", true},
        {U"\u212Aey.txt", U"key", true},  // the Kelvin sign lower-cases to k
        {U"\u0130nfo", U"i", true},       // so does I with dot above, to i and a dot
        {U"info", U"\u0130", false},
        {U"\u0391\u03A3", U"\u03C3", false},  // final sigma
        {U"\u0391\u03A3\u0391", U"\u03C3", true},
        {U"Key.txt", U"\u212A", true},  // an ASCII stem and a match text that lowers to ASCII
        {U"KEY", U"\u0130", false},     // and one that does not
        {U"xqvy", U"QV", true},
        {Text{U'a', 0xDCE9, U'B', U'.', U'c'}, U"b", true},
        {Text{U'a', 0xDCE9, U'B', U'.', U'c'}, U"c", false},
    };
    for (const auto& c : cases) {
        const StemMatcher matcher(c.match);
        EXPECT_EQ(matcher.matches(c.name), c.contained) << to_display_utf8(c.name);
    }
}

// Specific Match written out plainly: the whole stem lower-cased for the
// containment test, every code point keyed for the search.
Text plain_match_new_name(TextView name, TextView match, TextView replacement)
{
    const SplitName split = split_name(name);
    if (match.empty() || full_lower(split.stem).find(full_lower(match)) == Text::npos) {
        return Text(name);
    }
    Text stem;
    for (std::size_t i = 0; i < split.stem.size() && !is_too_long(stem);) {
        bool here = i + match.size() <= split.stem.size();
        for (std::size_t k = 0; here && k < match.size(); ++k) {
            here = fold_key(split.stem[i + k]) == fold_key(match[k]);
        }
        if (here) {
            append_bounded(stem, replacement);
            i += match.size();
        } else {
            stem += split.stem[i];
            ++i;
        }
    }
    append_bounded(stem, split.extension);
    return stem;
}

TEST(SpecificMatch, OnePreparedRuleGivesThePlainRulesNames)
{
    // One rule serves every name of a batch, reusing its buffers from name
    // to name; ASCII stems take a shorter way through the containment test.
    const Text long_stem(NAME_BOUND + 10, U'q');
    const Text names[] = {
        U"Qv-report.txt",
        U"qV qv QV.tar.gz",
        U"KEY.txt",
        U"key",
        U"\u212Aey.txt",
        U"\u0130stanbul QV",
        U"info",
        U"\u0391\u03A3 \u03B1\u03C3.\u03A3",
        U"\u0391\u03A3",
        U"STRASSE stra\u00DFe",
        U"\U0001F4F7 qv \U0001F600.png",
        Text{U'q', 0xDCE9, U'V', U'.', U'q', U'v'},
        Text{0xDCFF, 0xDC80},
        U".qv",
        U"qv.",
        long_stem,
        long_stem + U".qv",
        Text(NAME_BOUND - 1, U'a') + U"qv",
        U"",
    };
    const Text matches[] = {U"qv",         U"QV",     U"k",      U"\u212A", U"\u0130",
                            U"i",          U"\u03C3", U"\u00DF", U"ss",     U"q",
                            U"\U0001F600", U"",       U"qvq",    U".",      U"\u017F"};
    const Text replacements[] = {U"Zw", U"", U"\u00E9\u00E9\u00E9", Text(300, U'x')};
    for (const Text& match : matches) {
        for (const Text& replacement : replacements) {
            const MatchRule rule(match, replacement);
            for (const Text& name : names) {
                EXPECT_EQ(rule.new_name(name), plain_match_new_name(name, match, replacement))
                    << to_display_utf8(name) << " / " << to_display_utf8(match);
            }
        }
    }
}

TEST(Parts, CutsClampedRanges)
{
    const struct {
        Text stem;
        PartCounts counts;
        Parts expected;
    } cases[] = {
        {U"ABCDEFGH", {3, 4, 2, 2}, {U"ABC", U"DE", U"GH"}},
        {U"ABCDEFGH", {4, 3, 4, 3}, {U"ABCD", U"CDEF", U"FGH"}},
        {U"ABCDEFGH", {20, 1, 0, 20}, {U"ABCDEFGH", U"", U"ABCDEFGH"}},
        {U"ABCDEFGH", {0, 7, 5, 0}, {U"", U"GH", U""}},
        {U"ABCDEFGH", {0, 9, 3, 0}, {U"", U"", U""}},
        {U"ABCDEFGH", {0, 8, 3, 0}, {U"", U"H", U""}},
        {U"ABCDEFGH", {0, -4, 2, 0}, {U"", U"AB", U""}},
        {U"ABCDEFGH", {-2, 1, -1, -3}, {U"", U"", U""}},
        {U"ABCDEFGH",
         {INT64_MAX, INT64_MIN, INT64_MAX, INT64_MAX},
         {U"ABCDEFGH", U"ABCDEFGH", U"ABCDEFGH"}},
        {U"ABCDEFGH", {INT64_MIN, INT64_MAX, INT64_MAX, INT64_MIN}, {U"", U"", U""}},
        {U"", {3, 1, 3, 3}, {U"", U"", U""}},
        // Code points: a combining accent counts on its own, an astral
        // character counts as one.
        {U"cafe\u0301", {4, 5, 1, 1}, {U"cafe", U"\u0301", U"\u0301"}},
        {U"\U0001F4F7ab", {1, 2, 1, 2}, {U"\U0001F4F7", U"a", U"ab"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_parts(c.stem, c.counts), c.expected) << to_display_utf8(c.stem);
    }
}

struct PartsCase {
    Text name;
    PartCounts counts;
    Text pattern;
    std::uint64_t sequence;
    Text expected;
};

TEST(PrefixMidSuffix, NewNames)
{
    const PartsCase cases[] = {
        {U"ABCDEFGH.txt", {0, 1, 0, 0}, U"{MID}", 1, U".txt"},
        {U"README", {0, 1, 0, 0}, U"{MID}", 1, U""},
        {U"..cfg", {0, 1, 0, 0}, U"{MID}", 1, U".cfg"},
        {U"ABCDEFGH.txt",
         {3, 4, 2, 2},
         U"{PREFIX}-{MID}-{SUFFIX}-{SEQUENCE}",
         7,
         U"ABC-DE-GH-007.txt"},
        {U"ABCDEFGH.txt", {4, 3, 4, 3}, U"{PREFIX}+{MID}+{SUFFIX}", 1, U"ABCD+CDEF+FGH.txt"},
        {U"ABCDEFGH.txt", {20, 1, 0, 0}, U"{PREFIX}", 1, U"ABCDEFGH.txt"},
        {U"ABCDEFGH.txt", {0, 7, 5, 0}, U"{MID}", 1, U"GH.txt"},
        {U"ABCDEFGH.txt", {0, 9, 3, 0}, U"x{MID}x", 1, U"xx.txt"},
        {U"ABCDEFGH.txt", {0, -4, 2, 0}, U"{MID}", 1, U"AB.txt"},
        {U"ABCDEFGH.txt", {-2, 1, -1, -3}, U"[{PREFIX}{MID}{SUFFIX}]", 1, U"[].txt"},
        {U"ABCDEFGH.txt", {0, 1, 0, 20}, U"{SUFFIX}", 1, U"ABCDEFGH.txt"},
        {U"ABCDEFGH.txt", {0, 1, 0, 0}, U"{SEQUENCE}", 1234, U"1234.txt"},
        {U"ABCDEFGH.txt", {2, 1, 0, 0}, U"{PREFIX:-<5}{SEQUENCE}", 12, U"AB---012.txt"},
        {U"ABCDEFGH.txt", {2, 1, 0, 0}, U"{PREFIX:-^5}", 1, U"-AB--.txt"},
        {U"ABCDEFGH.txt", {8, 1, 0, 0}, U"{PREFIX:.3}", 1, U"ABC.txt"},
        {U"ABCDEFGH.txt", {0, 1, 0, 0}, U"{{{SEQUENCE}}}", 5, U"{005}.txt"},
        {U"ABCDEFGH.txt", {0, 1, 0, 0}, U"{SEQUENCE:05}", 7, U"00700.txt"},
        {U"ABCDEFGH.txt", {0, 1, 0, 0}, U"{SEQUENCE:>05}", 7, U"00007.txt"},
        {U"ABCDEFGH.txt", {0, 1, 0, 0}, U"{Sequence}", 1, U"ABCDEFGH.txt"},
        {U"ABCDEFGH.txt", {0, 1, 0, 0}, U"{MID", 1, U"ABCDEFGH.txt"},
        {U"ABCDEFGH.txt", {0, 1, 0, 0}, U"{SEQUENCE:d}", 1, U"ABCDEFGH.txt"},
        {U"ABCDEFGH.txt", {0, 1, 0, 0}, U"", 1, U".txt"},
        {U"IMG_20240115_093012.jpg", {0, 5, 8, 0}, U"{MID}_{SEQUENCE}", 1, U"20240115_001.jpg"},
        {U"IMG_20240115_093012.jpg",
         {3, 1, 0, 6},
         U"{PREFIX}{SEQUENCE}-{SUFFIX}",
         42,
         U"IMG042-093012.jpg"},
        // Defaults, and a template without fields.
        {U"photo.jpg", {0, 1, 0, 0}, U"{MID}", 1, U".jpg"},
        {U"archive.tar.gz", {0, 1, 0, 0}, U"{MID}", 1, U".gz"},
        {U".profile", {0, 1, 0, 0}, U"{MID}", 1, U""},
        {U"a.txt", {0, 1, 0, 0}, U"file", 1, U"file.txt"},
        {U"cafe\u0301.txt", {4, 1, 0, 0}, U"{PREFIX}", 1, U"cafe.txt"},
        // Bytes that are not UTF-8 survive in the ranges they fall into.
        {Text{0xDCE9, U'a', U'b', U'.', U't'},
         {1, 1, 0, 0},
         U"{PREFIX}_{SEQUENCE}",
         3,
         Text{0xDCE9, U'_', U'0', U'0', U'3', U'.', U't'}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parts_new_name(c.name, c.counts, c.pattern, c.sequence), c.expected)
            << to_display_utf8(c.name) << " / " << to_display_utf8(c.pattern);
    }
}

// Prefix / Mid / Suffix written out plainly: the parts cut as texts of
// their own, the template expanded from them, the old stem kept when the
// template is malformed.
Text plain_parts_new_name(TextView name, const PartCounts& counts, TextView pattern,
                          std::uint64_t sequence)
{
    const SplitName split = split_name(name);
    std::optional<Text> stem = expand_template(pattern, cut_parts(split.stem, counts), sequence);
    Text result = stem ? std::move(*stem) : Text(split.stem);
    append_bounded(result, split.extension);
    return result;
}

TEST(PrefixMidSuffix, OnePreparedRuleGivesThePlainRulesNames)
{
    // One rule serves every name of a batch: it reads the template once and
    // takes the parts straight from each name, sized in advance.
    const Text long_stem(NAME_BOUND + 10, U'q');
    const Text names[] = {
        U"ABCDEFGH.txt",
        U"README",
        U"..cfg",
        U".profile",
        U"notes.",
        U"archive.tar.gz",
        U"\u0395\u039B\u039B\u0397\u039D\u0399\u039A\u039F\u03A3.jpg",
        U"cafe\u0301.txt",
        U"\U0001F600 \u6771\u4EAC.png",
        Text{0xDCE9, U'a', U'b', U'.', 0xDCFF},
        U"",
        long_stem,
        long_stem + U".txt",
        Text(NAME_BOUND - 2, U'b') + U".jpeg",
    };
    Text wide;
    for (int i = 0; i < 3; ++i) {
        wide += U"{MID:4096}";
    }
    const Text patterns[] = {
        U"{PREFIX}{SEQUENCE}",
        U"{PREFIX}-{MID}-{SUFFIX}-{SEQUENCE}",
        U"",
        U"plain",
        U"{{{SEQUENCE}}}{MID:*^7}",
        U"{PREFIX:-<5}{SUFFIX:.2}{SEQUENCE:05}",
        U"{MID:\U0001F4F7>4}",
        wide,
        U"{PREFIX}{MID:4096}",
        wide + U"{",
        U"{MID",
        U"{Sequence}",
        U"a}b",
        U"{MID:d}",
    };
    const PartCounts counts[] = {
        {0, 1, 0, 0},
        {2, 1, 0, 0},
        {3, 4, 2, 2},
        {-2, 0, -1, -3},
        {INT64_MAX, INT64_MIN, INT64_MAX, INT64_MAX},
        {1, INT64_MAX, 5, 1},
    };
    const std::uint64_t sequences[] = {1, 42, 1234567, UINT64_MAX};
    for (const Text& pattern : patterns) {
        for (const PartCounts& count : counts) {
            const PartsRule rule(count, pattern);
            for (const Text& name : names) {
                for (const std::uint64_t sequence : sequences) {
                    EXPECT_EQ(rule.new_name(name, sequence),
                              plain_parts_new_name(name, count, pattern, sequence))
                        << to_display_utf8(name).substr(0, 40) << " / "
                        << to_display_utf8(pattern).substr(0, 40) << " / " << sequence;
                }
            }
        }
    }
}

TEST(PrefixMidSuffix, SequenceDigits)
{
    EXPECT_EQ(sequence_text(1), U"001");
    EXPECT_EQ(sequence_text(42), U"042");
    EXPECT_EQ(sequence_text(999), U"999");
    EXPECT_EQ(sequence_text(1234), U"1234");
    EXPECT_EQ(sequence_text(UINT64_MAX), U"18446744073709551615");
}

// However large the settings, a rule builds no more than NAME_BOUND + 1
// code points; a name past the bound is marked too long, one at it is not.
TEST(NameBound, RulesStopBuildingPastTheBound)
{
    const Text two_hundred_hits = Text(200, U'a') + U".txt";
    const Text replacement(32767, U'x');
    const Text stem_at_bound = Text(NAME_BOUND - 4, U'x') + U".txt";
    Text repeated_mid;
    for (int i = 0; i < 8000; ++i) {
        repeated_mid += U"{MID:4096}";
    }
    const struct {
        const char* what;
        Text name;
        Text expected_start;
        bool too_long;
    } cases[] = {
        {"a long replacement on many hits", match_new_name(two_hundred_hits, U"a", replacement),
         Text(NAME_BOUND + 1, U'x'), true},
        {"a name exactly at the bound",
         match_new_name(Text(NAME_BOUND - 4, U'a') + U".txt", U"a", U"x"), stem_at_bound, false},
        {"a wide field repeated", parts_new_name(U"abc.txt", {0, 1, 3, 0}, repeated_mid, 1),
         U"abc    ", true},
        {"a template that is malformed after the bound",
         parts_new_name(U"abc.txt", {0, 1, 3, 0}, repeated_mid + U"{", 1), U"abc.txt", false},
        {"an extension that runs past the bound",
         parts_new_name(Text(NAME_BOUND, U'a') + U".txt", {0, 1, NAME_BOUND, 0}, U"{MID}", 1),
         Text(NAME_BOUND, U'a') + U".", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_too_long(c.name), c.too_long) << c.what;
        EXPECT_LE(c.name.size(), NAME_BOUND + 1) << c.what;
        EXPECT_TRUE(c.name.starts_with(c.expected_start)) << c.what;
    }
}

TEST(NameBytes, UnchangedPartsOfANonUtf8NameKeepTheirBytes)
{
    const std::string bytes = "Caf\xE9_IMG\xFF.jp\xE9g";
    const Text renamed = match_new_name(decode_name(bytes), U"img", U"photo");
    EXPECT_EQ(encode_name(renamed), "Caf\xE9_photo\xFF.jp\xE9g");
}

}  // namespace
}  // namespace quorvane
