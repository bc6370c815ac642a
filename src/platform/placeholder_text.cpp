/*
 * Makes the text that fills a placeholder file, built around one random non-zero number that stays
 * the same for the life of the process.
 */
#include <cstdint>
#include <random>
#include <string>

#include "platform/rename.hpp"

namespace quorvane {

std::uint64_t placeholder_token()
{
    static const std::uint64_t token = [] {
        std::random_device seed;
        std::uniform_int_distribution<std::uint64_t> pick(1);
        return pick(seed);
    }();
    return token;
}

std::string placeholder_text(std::uint64_t token)
{
    return "Quorvane holds this name for a rename in progress (" + std::to_string(token) + ").\n";
}

}  // namespace quorvane
