// Expansion of the format template that builds a new stem from the fields
// PREFIX, MID, SUFFIX and SEQUENCE.
//
// Grammar: text outside braces is copied; "{{" and "}}" stand for one brace;
// a field is "{" NAME [":" SPEC] "}" with NAME one of the four field names,
// exactly. SPEC is [[fill]align]["0"][width]["." precision]["s"], where align
// is "<", ">" or "^". Every other form fails the whole expansion.
//
// The expansion is built up to NAME_BOUND + 1 code points; the rest of the
// template is still read, so that a malformed one fails as a whole.

#include <algorithm>
#include <array>

#include "core/name_rules.hpp"

namespace quorvane {
namespace {

struct FormatSpec {
    char32_t fill = U' ';
    char32_t align = U'<';
    std::uint64_t width = 0;
    std::optional<std::uint64_t> precision;
};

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

std::optional<FormatSpec> parse_spec(TextView spec)
{
    FormatSpec format;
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
    if (const auto width = read_digits(spec, pos)) {
        if (*width > MAX_TEMPLATE_WIDTH) {
            return std::nullopt;
        }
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

void append_formatted(Text& out, TextView value, const FormatSpec& format)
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
    append_bounded(out, left, format.fill);
    append_bounded(out, value);
    append_bounded(out, padding - left, format.fill);
}

}  // namespace

std::optional<Text> expand_template(TextView pattern, const Parts& parts, std::uint64_t sequence)
{
    const Text sequence_digits = sequence_text(sequence);
    const std::array<std::pair<TextView, TextView>, 4> fields{{
        {U"PREFIX", parts.prefix},
        {U"MID", parts.mid},
        {U"SUFFIX", parts.suffix},
        {U"SEQUENCE", sequence_digits},
    }};

    Text out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char32_t c = pattern[i];
        const bool doubled = i + 1 < pattern.size() && pattern[i + 1] == c;
        if (c == U'}') {
            if (!doubled) {
                return std::nullopt;
            }
            append_bounded(out, TextView(&c, 1));
            i += 2;
        } else if (c == U'{' && doubled) {
            append_bounded(out, TextView(&c, 1));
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
            append_formatted(out, known->second, *format);
            i = end + 1;
        } else {
            append_bounded(out, TextView(&c, 1));
            ++i;
        }
    }
    return out;
}

}  // namespace quorvane
