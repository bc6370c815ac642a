#include "platform/system_error.hpp"

#include <cerrno>
#include <cstring>

#include "platform/program_errors.hpp"

namespace quorvane {

const int ENTRY_EXISTS_ERROR = EEXIST;
const int OTHER_FOLDER_ERROR = EXDEV;

bool is_no_such_entry(int error) { return error == ENOENT; }

std::string system_error_text(int error)
{
    return is_program_error(error) ? program_error_text(error) : std::strerror(error);
}

}  // namespace quorvane
