// POSIX file systems compare names byte by byte.

#include "platform/paths.hpp"

namespace quorvane {

std::string path_key(std::string_view path) { return std::string(path); }

bool paths_equal(std::string_view a, std::string_view b) { return a == b; }

}  // namespace quorvane
