// Expansion of the format template that builds a new stem from the fields
// PREFIX, MID, SUFFIX and SEQUENCE.
//
// Grammar: text outside braces is copied; "{{" and "}}" stand for one brace;
// a field is "{" NAME [":" SPEC] "}" with NAME one of the four field names,
// exactly. SPEC is [[fill]align]["0"][width]["." precision]["s"], where align
// is "<", ">" or "^". Every other form fails the whole expansion.
//
// A template is read once into its pieces (FormatTemplate), which are then
// expanded for each name. The expansion is built up to NAME_BOUND + 1 code
// points; the whole template has been read by then, so that a malformed one
// fails as a whole.

#include <algorithm>
#include <array>

#include "core/name_rules.hpp"

namespace quorvane {
namespace {

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Reads a run of decimal digits at `pos`, saturating far above any width
// that is accepted.
std::optional<std::uint64_t> read_digits(TextView text, std::size_t& pos)
{
    constexpr std::uint64_t CAP = std::uint64_t{1} << 60;
    std::optional<std::uint64_t> value;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
        value = std::min(CAP, value.value_or(0) * 10 + (text[pos] - U'0'));
    }
    return value;
}

std::optional<FieldFormat> parse_spec(TextView spec)
{
    FieldFormat format;
    const auto is_align = [](char32_t c) {
        return c == U'<' || c == U'>' || c == U'^' || c == U'=';
    };
    std::size_t pos = 0;
    bool fill_given = false;
    if (spec.size() >= 2 && is_align(spec[1])) {
        format.fill = spec[0];
        format.align = spec[1];
        fill_given = true;
        pos = 2;
    } else if (!spec.empty() && is_align(spec[0])) {
        format.align = spec[0];
        pos = 1;
    }
    if (format.align == U'=') {
        return std::nullopt;  // padding after a sign is for numbers only
    }
    if (pos < spec.size() && spec[pos] == U'0') {
        if (!fill_given) {
            format.fill = U'0';
        }
        ++pos;
    }
    // A width past any name's length is read like another: it makes a name
    // past NAME_BOUND, which the preview shows cut and a batch refuses.
    if (const auto width = read_digits(spec, pos)) {
        format.width = *width;
    }
    if (pos < spec.size() && spec[pos] == U'.') {
        ++pos;
        format.precision = read_digits(spec, pos);
        if (!format.precision) {
            return std::nullopt;
        }
    }
    // What is left may only be the type "s". Signs, "z", "#", grouping and
    // other types all end up here and fail.
    const TextView rest = spec.substr(pos);
    if (!rest.empty() && rest != U"s") {
        return std::nullopt;
    }
    return format;
}

// The value of a field as its format cuts it, and the fill on either side.
struct Formatted {
    TextView value;
    std::uint64_t left = 0;
    std::uint64_t right = 0;
};

Formatted formatted(TextView value, const FieldFormat& format)
{
    if (format.precision && *format.precision < value.size()) {
        value = value.substr(0, *format.precision);
    }
    const std::uint64_t padding = format.width > value.size() ? format.width - value.size() : 0;
    std::uint64_t left = 0;
    if (format.align == U'>') {
        left = padding;
    } else if (format.align == U'^') {
        left = padding / 2;
    }
    return {value, left, padding - left};
}

}  // namespace

// One pass over the pattern, which reads literal text, doubled braces and
// each field where it stands; kept whole so that the grammar reads in one
// place.
std::optional<FormatTemplate> FormatTemplate::read(TextView pattern)
{
    constexpr std::array<std::pair<TextView, TemplatePiece::Kind>, 4> fields{{
        {U"PREFIX", TemplatePiece::Kind::Prefix},
        {U"MID", TemplatePiece::Kind::Mid},
        {U"SUFFIX", TemplatePiece::Kind::Suffix},
        {U"SEQUENCE", TemplatePiece::Kind::Sequence},
    }};

    FormatTemplate read;
    // Literal text, braces written doubled included, gathers into one piece
    // until the next field.
    const auto literal = [&]() -> Text& {
        if (read.pieces_.empty() || read.pieces_.back().kind != TemplatePiece::Kind::Literal) {
            read.pieces_.push_back({});
        }
        return read.pieces_.back().literal;
    };
    for (std::size_t i = 0; i < pattern.size();) {
        const char32_t c = pattern[i];
        const bool doubled = i + 1 < pattern.size() && pattern[i + 1] == c;
        if (c == U'}') {
            if (!doubled) {
                return std::nullopt;
            }
            literal() += c;
            i += 2;
        } else if (c == U'{' && doubled) {
            literal() += c;
            i += 2;
        } else if (c == U'{') {
            // A field runs to the next closing brace; an opening brace before
            // it (a field nested in the format specification) is not supported.
            const std::size_t end = pattern.find_first_of(U"{}", i + 1);
            if (end == TextView::npos || pattern[end] == U'{') {
                return std::nullopt;
            }
            const TextView field = pattern.substr(i + 1, end - i - 1);
            const std::size_t colon = field.find(U':');
            const TextView name = field.substr(0, colon);
            const auto known = std::find_if(fields.begin(), fields.end(),
                                            [&](const auto& f) { return f.first == name; });
            if (known == fields.end()) {
                return std::nullopt;
            }
            const auto format =
                parse_spec(colon == TextView::npos ? TextView{} : field.substr(colon + 1));
            if (!format) {
                return std::nullopt;
            }
            read.pieces_.push_back({known->second, {}, *format});
            i = end + 1;
        } else {
            literal() += c;
            ++i;
        }
    }
    return read;
}

std::size_t FormatTemplate::expanded_size(const FieldValues& values) const
{
    std::uint64_t size = 0;
    for (const TemplatePiece& piece : pieces_) {
        if (piece.kind == TemplatePiece::Kind::Literal) {
            size += piece.literal.size();
        } else {
            const Formatted field = formatted(values.of(piece.kind), piece.format);
            size += field.left + field.value.size() + field.right;
        }
        if (size > NAME_BOUND) {
            return NAME_BOUND + 1;
        }
    }
    return static_cast<std::size_t>(size);
}

char32_t* FormatTemplate::write(char32_t* out, const FieldValues& values) const
{
    for (const TemplatePiece& piece : pieces_) {
        if (piece.kind == TemplatePiece::Kind::Literal) {
            out = std::copy(piece.literal.begin(), piece.literal.end(), out);
            continue;
        }
        const Formatted field = formatted(values.of(piece.kind), piece.format);
        out = std::fill_n(out, field.left, piece.format.fill);
        out = std::copy(field.value.begin(), field.value.end(), out);
        out = std::fill_n(out, field.right, piece.format.fill);
    }
    return out;
}

void FormatTemplate::expand(Text& out, const FieldValues& values) const
{
    for (const TemplatePiece& piece : pieces_) {
        if (is_too_long(out)) {
            return;
        }
        if (piece.kind == TemplatePiece::Kind::Literal) {
            append_bounded(out, piece.literal);
            continue;
        }
        const Formatted field = formatted(values.of(piece.kind), piece.format);
        append_bounded(out, field.left, piece.format.fill);
        append_bounded(out, field.value);
        append_bounded(out, field.right, piece.format.fill);
    }
}

std::optional<Text> expand_template(TextView pattern, const Parts& parts, std::uint64_t sequence)
{
    const std::optional<FormatTemplate> read = FormatTemplate::read(pattern);
    if (!read) {
        return std::nullopt;
    }
    const Text sequence_digits = sequence_text(sequence);
    Text out;
    read->expand(out, {parts.prefix, parts.mid, parts.suffix, sequence_digits});
    return out;
}

}  // namespace quorvane
