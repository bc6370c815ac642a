// FIXME: written for Windows but never compiled there yet.

#include "platform/rename.hpp"

#include <windows.h>

#include <string>

namespace quorvane {

namespace {

// Paths here are UTF-8; the Windows API takes UTF-16.
std::wstring wide(const char* text)
{
    std::wstring out(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), static_cast<int>(out.size()));
    return out;
}

}  // namespace

// MoveFileExW without MOVEFILE_REPLACE_EXISTING fails when the destination
// exists, except for the file itself under another case, which it renames.
const int PATHS = 0;

const RenameCalls& system_rename_calls()
{
    static const RenameCalls calls{
        .rename_no_replace =
            [](int, const char* from, const char* to) {
                return MoveFileExW(wide(from).c_str(), wide(to).c_str(), 0)
                           ? 0
                           : static_cast<int>(GetLastError());
            },
    };
    return calls;
}

bool entry_exists(int, const std::string& path, const RenameCalls&)
{
    return GetFileAttributesW(wide(path.c_str()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool same_entry(int, const std::string&, const std::string&, const RenameCalls&) { return false; }

int rename_without_replacing(int folder, const std::string& from, const std::string& to,
                             const RenameCalls& calls)
{
    return calls.rename_no_replace(folder, from, to);
}

OpenFolder::~OpenFolder() = default;

OpenFolder::Located OpenFolder::locate(const std::string& path) { return {PATHS, path}; }


}  // namespace quorvane
