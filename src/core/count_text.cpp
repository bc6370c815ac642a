/*
 * Parses a count out of text in layers, each narrowing the one below. The lowest takes a number
 * off the front and reports where it stopped, the next accepts it only if blanks alone follow, and
 * the last turns a refusal into an error for the user.
 */
#include "core/count_text.hpp"

#include <algorithm>
#include <limits>
#include "core/messages.hpp"
#include <string>

namespace quorvane {
namespace {

std::size_t skip_blanks(TextView text, std::size_t at)
{
    while (at < text.size() && is_white_space(text[at])) {
        ++at;
    }
    return at;
}

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

std::optional<LeadingNumber> read_leading_number(TextView text)
{
    std::size_t i = skip_blanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == U'+' || text[i] == U'-')) {
        negative = text[i] == U'-';
        ++i;
    }
    // The whole part, saturating at 64 bits; the fraction only has to be
    // digits, since the number is cut toward zero.
    constexpr std::uint64_t LIMIT = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t magnitude = 0;
    std::size_t digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i, ++digits) {
        const std::uint64_t digit = text[i] - U'0';
        // Tests before multiplying, so the product cannot wrap: at 1844674407370955161 a next
        // digit 5 gives exactly LIMIT, while 6 saturates. Once at LIMIT, further digits leave it
        // there.
        magnitude = magnitude > (LIMIT - digit) / 10 ? LIMIT : magnitude * 10 + digit;
    }
    if (i < text.size() && text[i] == U'.') {
        for (++i; i < text.size() && is_digit(text[i]); ++i) {
            ++digits;
        }
    }
    // Digits on either side of the point count, so "5." reads as 5 and ".5" as 0, but "-" or "."
    // alone is no number.
    if (digits == 0) {
        return std::nullopt;
    }

    constexpr auto MAX = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::int64_t whole = 0;
    if (negative) {
        // Magnitudes above MAX are caught before the cast, so the negation cannot overflow.
        whole = magnitude > MAX ? std::numeric_limits<std::int64_t>::min()
                                : -static_cast<std::int64_t>(magnitude);
    } else {
        whole = static_cast<std::int64_t>(std::min(magnitude, MAX));
    }
    return LeadingNumber{whole, i};
}

std::optional<std::int64_t> read_count(TextView text)
{
    const std::optional<LeadingNumber> number = read_leading_number(text);
    if (!number || skip_blanks(text, number->end) != text.size()) {
        return std::nullopt;
    }
    return number->whole;
}

Result<std::int64_t> read_count_setting(std::string_view label, TextView text)
{
    if (const auto count = read_count(text)) {
        return *count;
    }
    return Error{COUNT_NOT_A_NUMBER, messages::not_a_number(label, text)};
}

}  // namespace quorvane
