#include "platform/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace quorvane {

const int ENTRY_EXISTS_ERROR = EEXIST;
const int OTHER_FOLDER_ERROR = EXDEV;

bool is_no_such_entry(int error) { return error == ENOENT; }

std::string system_error_text(int error) { return std::strerror(error); }

}  // namespace quorvane
