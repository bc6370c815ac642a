// POSIX file systems compare names byte by byte.

#include "platform/paths.hpp"

#include <functional>

namespace quorvane {

std::string path_key(std::string_view path) { return std::string(path); }

bool paths_equal(std::string_view a, std::string_view b) { return a == b; }

std::size_t path_hash(std::string_view path) { return std::hash<std::string_view>{}(path); }

}  // namespace quorvane
