#pragma once

// The name rules: from a file name, its sequence number and the rule
// settings, the file's new name. Pure functions; no window, no file system.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/text.hpp"

namespace quorvane {

// A file name is its stem followed by its extension. The extension starts at
// the last dot, unless that dot is the name's first or last character, in
// which case there is none.
struct SplitName {
    TextView stem;
    TextView extension;
};
SplitName split_name(TextView name);
// The stem of a name given as file-system bytes: the same split, as the dot
// is ASCII and no byte of another character equals it.
std::string_view stem_bytes(std::string_view name);

// New names are built up to NAME_BOUND code points and no further. Linux
// takes no path of PATH_MAX (4,096) bytes or more, and Windows no name of
// more than 255 UTF-16 units; a code point takes at least one byte, so a name
// past the bound is refused by every volume and building the rest of it
// would only cost time and memory (a long replacement repeated many times
// runs into millions of code points). A rule whose name runs past the bound
// stops and gives the first NAME_BOUND + 1 code points: is_too_long tells
// such a name, and the plan refuses it.
inline constexpr std::size_t NAME_BOUND = 4096;
inline bool is_too_long(TextView name) { return name.size() > NAME_BOUND; }

// Appends to a name being built, never past NAME_BOUND + 1 code points.
void append_bounded(Text& name, TextView piece);
void append_bounded(Text& name, std::uint64_t count, char32_t c);

// The three ranges of a stem that the format template can use.
struct Parts {
    Text prefix;
    Text mid;
    Text suffix;
    friend bool operator==(const Parts&, const Parts&) = default;
};

// The four counts as read from their settings, before clamping. mid_start
// counts from 1.
struct PartCounts {
    std::int64_t prefix_count = 0;
    std::int64_t mid_start = 1;
    std::int64_t mid_count = 0;
    std::int64_t suffix_count = 0;
};

// Cuts PREFIX, MID and SUFFIX out of `stem`. Any counts are valid: negative
// counts act as 0, a start below 1 as 1, and no range reaches past the stem.
Parts cut_parts(TextView stem, const PartCounts& counts);

// Where PREFIX, MID and SUFFIX lie in a stem of `length` code points, as
// cut_parts cuts them.
struct PartRanges {
    std::size_t prefix_count = 0;
    std::size_t mid_start = 0;
    std::size_t mid_count = 0;
    std::size_t suffix_start = 0;
};
PartRanges part_ranges(std::size_t length, const PartCounts& counts);

// The sequence number as the template's SEQUENCE field: decimal digits,
// zero-padded on the left to at least three.
Text sequence_text(std::uint64_t sequence);

// The same digits written into the end of `digits`, which a name made for
// every file of a batch keeps on the stack; gives the digits written.
inline constexpr std::size_t MAX_SEQUENCE_DIGITS = 20;
TextView write_sequence(std::uint64_t sequence, char32_t (&digits)[MAX_SEQUENCE_DIGITS]);

// Expands the format template with the four fields, or gives nothing when the
// template is malformed (an unknown field, a lone or unclosed brace, or a
// format specification other than fill, alignment, zero, width, precision
// and the type "s"). A width that makes the name longer than NAME_BOUND
// gives a name past it, as a long field would.
std::optional<Text> expand_template(TextView pattern, const Parts& parts, std::uint64_t sequence);

// The format specification of one field of a template.
struct FieldFormat {
    char32_t fill = U' ';
    char32_t align = U'<';
    std::uint64_t width = 0;
    std::optional<std::uint64_t> precision;
};

// A piece of a template: literal text, or one of the four fields.
struct TemplatePiece {
    enum class Kind { Literal, Prefix, Mid, Suffix, Sequence };
    Kind kind = Kind::Literal;
    Text literal;
    FieldFormat format;
};

// The values of the four fields for one name.
struct FieldValues {
    TextView prefix;
    TextView mid;
    TextView suffix;
    TextView sequence;

    TextView of(TemplatePiece::Kind kind) const
    {
        switch (kind) {
        case TemplatePiece::Kind::Prefix:
            return prefix;
        case TemplatePiece::Kind::Mid:
            return mid;
        case TemplatePiece::Kind::Suffix:
            return suffix;
        case TemplatePiece::Kind::Sequence:
            return sequence;
        case TemplatePiece::Kind::Literal:
            break;
        }
        return {};
    }
};

// A format template read once, for the names of many files: expand gives
// what expand_template gives for the same template, without reading it again.
class FormatTemplate {
public:
    // The template's pieces, or nothing when it is malformed.
    static std::optional<FormatTemplate> read(TextView pattern);

    // The number of code points that expand appends to an empty text, up to
    // NAME_BOUND + 1.
    std::size_t expanded_size(const FieldValues& values) const;
    // Appends the expansion to `out`, up to NAME_BOUND + 1 code points in all.
    void expand(Text& out, const FieldValues& values) const;
    // Writes the whole expansion at `out`, which has room for it, and gives
    // its end: for an expansion that expanded_size finds within NAME_BOUND.
    char32_t* write(char32_t* out, const FieldValues& values) const;

private:
    std::vector<TemplatePiece> pieces_;
};

// The containment test for one match text, prepared once for many names:
// whether the full lower-case form of the match text occurs in the full
// lower-case form of a name's stem. An empty match text passes every name.
class StemMatcher {
public:
    explicit StemMatcher(TextView match);

    bool matches(TextView name) const;

private:
    Text lower_match_;
    std::optional<std::string> ascii_lower_match_;
};

// Specific Match: every case-insensitive occurrence of `match` in the stem
// replaced by `replacement` (literally). The name comes back unchanged when
// `match` is empty or its lower-cased form is not in the lower-cased stem.
Text match_new_name(TextView name, TextView match, TextView replacement);

// Specific Match prepared once for many names: the same new names as
// match_new_name, with the match text lower-cased and keyed only once.
class MatchRule {
public:
    MatchRule(TextView match, TextView replacement);

    Text new_name(TextView name) const;

private:
    Text match_;
    Text replacement_;
    StemMatcher matcher_;
    std::vector<FoldKey> match_keys_;
};

// Prefix / Mid / Suffix: the stem rebuilt from the template; a malformed
// template keeps the old stem.
Text parts_new_name(TextView name, const PartCounts& counts, TextView pattern,
                    std::uint64_t sequence);

// Prefix / Mid / Suffix prepared once for many names: the same new names as
// parts_new_name, with the template read only once and the parts taken
// straight from the name, so that a name costs one allocation, its own.
class PartsRule {
public:
    PartsRule(const PartCounts& counts, TextView pattern);

    Text new_name(TextView name, std::uint64_t sequence) const;

private:
    PartCounts counts_;
    std::optional<FormatTemplate> template_;
};

}  // namespace quorvane
