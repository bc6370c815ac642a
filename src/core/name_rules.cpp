#include "core/name_rules.hpp"

#include <algorithm>
#include <vector>

#include "base/threads.hpp"

namespace quorvane {

namespace {

// Where the extension of `name` begins, or its length when it has none.
template <class View>
std::size_t extension_start(View name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == View::npos || dot == 0 || dot + 1 == name.size()) {
        return name.size();
    }
    return dot;
}

}  // namespace

void append_bounded(Text& name, TextView piece)
{
    if (name.size() <= NAME_BOUND) {
        name.append(piece.substr(0, NAME_BOUND + 1 - name.size()));
    }
}

void append_bounded(Text& name, std::uint64_t count, char32_t c)
{
    if (name.size() <= NAME_BOUND) {
        name.append(
            static_cast<std::size_t>(std::min<std::uint64_t>(count, NAME_BOUND + 1 - name.size())),
            c);
    }
}

SplitName split_name(TextView name)
{
    const std::size_t start = extension_start(name);
    return {name.substr(0, start), name.substr(start)};
}

std::string_view stem_bytes(std::string_view name) { return name.substr(0, extension_start(name)); }

PartRanges part_ranges(std::size_t length, const PartCounts& counts)
{
    // Clamp in unsigned arithmetic: a count may be anything from INT64_MIN
    // to INT64_MAX, and every range stops at the stem's end.
    const auto clamp_count = [](std::int64_t count) {
        return count < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(count);
    };
    const std::uint64_t n = length;
    const std::uint64_t mid_start = clamp_count(std::max<std::int64_t>(counts.mid_start, 1) - 1);
    const std::uint64_t mid_count = clamp_count(counts.mid_count);

    PartRanges ranges;
    ranges.prefix_count = static_cast<std::size_t>(std::min(clamp_count(counts.prefix_count), n));
    if (mid_count > 0 && mid_start < n) {
        ranges.mid_start = static_cast<std::size_t>(mid_start);
        ranges.mid_count = static_cast<std::size_t>(std::min(mid_count, n - mid_start));
    }
    ranges.suffix_start =
        static_cast<std::size_t>(n - std::min(clamp_count(counts.suffix_count), n));
    return ranges;
}

Parts cut_parts(TextView stem, const PartCounts& counts)
{
    const PartRanges ranges = part_ranges(stem.size(), counts);
    return {Text(stem.substr(0, ranges.prefix_count)),
            Text(stem.substr(ranges.mid_start, ranges.mid_count)),
            Text(stem.substr(ranges.suffix_start))};
}

TextView write_sequence(std::uint64_t sequence, char32_t (&digits)[MAX_SEQUENCE_DIGITS])
{
    // The digits are written from the end and used where they are; moved
    // to the front, they would be read back at once, before the processor
    // has finished writing them.
    std::size_t start = MAX_SEQUENCE_DIGITS;
    do {
        digits[--start] = static_cast<char32_t>(U'0' + sequence % 10);
        sequence /= 10;
    } while (sequence > 0);
    while (MAX_SEQUENCE_DIGITS - start < 3) {
        digits[--start] = U'0';
    }
    return TextView(digits + start, MAX_SEQUENCE_DIGITS - start);
}

Text sequence_text(std::uint64_t sequence)
{
    char32_t digits[MAX_SEQUENCE_DIGITS];
    return Text(write_sequence(sequence, digits));
}

StemMatcher::StemMatcher(TextView match) : lower_match_(full_lower(match))
{
    const std::string bytes = encode_name(lower_match_);
    if (is_ascii_bytes(bytes)) {
        ascii_lower_match_ = bytes;
    }
}

bool StemMatcher::matches(TextView name) const
{
    if (lower_match_.empty()) {
        return true;
    }
    const TextView stem = split_name(name).stem;
    if (std::all_of(stem.begin(), stem.end(), [](char32_t c) { return c < 0x80; })) {
        // An ASCII stem lower-cases letter by letter to ASCII, so a match
        // text whose lower-case form is not ASCII cannot occur in it.
        if (!ascii_lower_match_) {
            return false;
        }
        const auto lower = [](char32_t c) {
            return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
        };
        return std::search(stem.begin(), stem.end(), ascii_lower_match_->begin(),
                           ascii_lower_match_->end(), [&](char32_t a, char b) {
                               return lower(a) == static_cast<char32_t>(b);
                           }) != stem.end();
    }
    return full_lower(stem).find(lower_match_) != Text::npos;
}

MatchRule::MatchRule(TextView match, TextView replacement)
    : match_(match), replacement_(replacement), matcher_(match)
{
    match_keys_.resize(match_.size());
    std::transform(match_.begin(), match_.end(), match_keys_.begin(), fold_key);
}

Text MatchRule::new_name(TextView name) const
{
    const SplitName split = split_name(name);
    if (match_.empty() || !matcher_.matches(name)) {
        return Text(name);
    }

    // The stem's keys go into a buffer each thread keeps, as a name is made
    // for every file of a batch.
    struct StemKeys;
    auto& stem_keys = per_thread<StemKeys, std::vector<FoldKey>>();
    stem_keys.resize(split.stem.size());
    std::transform(split.stem.begin(), split.stem.end(), stem_keys.begin(), [](char32_t c) {
        // ASCII keys are the upper-case letter or the character itself; the
        // call is left for the rest.
        if (c >= 0x80) {
            return fold_key(c);
        }
        FoldKey key;
        key.units[0] = (c >= U'a' && c <= U'z') ? c - (U'a' - U'A') : c;
        return key;
    });

    // Left to right; after an occurrence the search goes on behind it, so
    // occurrences never overlap. An occurrence has as many code points as the
    // match text, since the comparison is code point by code point.
    // Building stops once the name is past NAME_BOUND.
    Text stem;
    stem.reserve(std::min(split.stem.size() + replacement_.size(), NAME_BOUND + 1) +
                 std::min(split.extension.size(), NAME_BOUND + 1));
    const std::size_t m = match_keys_.size();
    for (std::size_t i = 0; i < stem_keys.size() && !is_too_long(stem);) {
        if (i + m <= stem_keys.size() &&
            std::equal(match_keys_.begin(), match_keys_.end(), stem_keys.begin() + i)) {
            append_bounded(stem, replacement_);
            i += m;
        } else {
            stem += split.stem[i];
            ++i;
        }
    }
    append_bounded(stem, split.extension);
    return stem;
}

Text match_new_name(TextView name, TextView match, TextView replacement)
{
    return MatchRule(match, replacement).new_name(name);
}

Text parts_new_name(TextView name, const PartCounts& counts, TextView pattern,
                    std::uint64_t sequence)
{
    return PartsRule(counts, pattern).new_name(name, sequence);
}

PartsRule::PartsRule(const PartCounts& counts, TextView pattern)
    : counts_(counts), template_(FormatTemplate::read(pattern))
{
}

Text PartsRule::new_name(TextView name, std::uint64_t sequence) const
{
    const SplitName split = split_name(name);
    if (!template_) {
        Text kept(split.stem);
        append_bounded(kept, split.extension);
        return kept;
    }
    const PartRanges ranges = part_ranges(split.stem.size(), counts_);
    char32_t digits[MAX_SEQUENCE_DIGITS];
    const FieldValues values{split.stem.substr(0, ranges.prefix_count),
                             split.stem.substr(ranges.mid_start, ranges.mid_count),
                             split.stem.substr(ranges.suffix_start),
                             write_sequence(sequence, digits)};
    const std::size_t stem_size = template_->expanded_size(values);
    if (stem_size > NAME_BOUND) {
        Text out;
        out.reserve(stem_size);
        template_->expand(out, values);
        append_bounded(out, split.extension);
        return out;
    }
    // The name is sized once, its stem and as much of the extension as the
    // bound lets in, and written in place.
    Text out(stem_size + std::min(split.extension.size(), NAME_BOUND + 1 - stem_size), U'\0');
    char32_t* const stem_end = template_->write(out.data(), values);
    std::copy_n(split.extension.begin(), out.size() - stem_size, stem_end);
    return out;
}

}  // namespace quorvane
