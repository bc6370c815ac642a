#pragma once

// Reading the number in a count's text. One reader serves the count settings
// (the whole text must be a number) and the spin boxes' arrow steps (which
// move whatever number the text begins with), so both agree on what a number
// and a blank are.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "core/errors.hpp"
#include "platform/text.hpp"

namespace quorvane {

// The number at the start of a text: optional blanks (Unicode White_Space),
// an optional sign, decimal digits with an optional fraction, at least one
// digit in all. `whole` is the number cut toward zero, saturating at 64
// bits; `end` is where the number ends in the text.
struct LeadingNumber {
    std::int64_t whole = 0;
    std::size_t end = 0;
};
std::optional<LeadingNumber> read_leading_number(TextView text);

// A count setting's text as a whole number: a leading number followed by
// nothing but blanks. Anything else reads as nothing.
std::optional<std::int64_t> read_count(TextView text);

// read_count for the setting shown under `label`; an unreadable text gives
// an error that names the setting and quotes the text.
Result<std::int64_t> read_count_setting(std::string_view label, TextView text);

}  // namespace quorvane
