#pragma once

// Tables of tests over file systems in memory write their paths once, as
// POSIX texts ("/p/x.txt"); at() gives such a path in the platform's form:
// as it is on POSIX, on Windows with "\\" separators and, when absolute, on
// drive C: ("C:\\p\\x.txt"), so that the platform's path rules split it
// into the folder and the name as they would a real one.

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.hpp"
#include "platform/text.hpp"

namespace quorvane::testing {

namespace posix_paths_detail {

template <class String>
String in_native_form(String path)
{
    using Char = typename String::value_type;
    if constexpr (NATIVE_PATH_STYLE == PathStyle::Windows) {
        const bool absolute = !path.empty() && path.front() == Char('/');
        std::replace(path.begin(), path.end(), Char('/'), Char(PATH_SEPARATOR));
        if (absolute) {
            path.insert(path.begin(), {Char('C'), Char(':')});
        }
    }
    return path;
}

}  // namespace posix_paths_detail

inline std::string at(std::string_view posix_path)
{
    return posix_paths_detail::in_native_form(std::string(posix_path));
}

// A path as the text that messages and lists of conflicts show.
inline Text at(std::u32string_view posix_path)
{
    return posix_paths_detail::in_native_form(Text(posix_path));
}

// Several paths: the entries of a folder, the paths a list shows.
inline std::set<std::string> at_each(std::initializer_list<const char*> posix_paths)
{
    std::set<std::string> out;
    for (const char* path : posix_paths) {
        out.insert(at(path));
    }
    return out;
}

inline std::vector<Text> at_each(std::initializer_list<const char32_t*> posix_paths)
{
    std::vector<Text> out;
    for (const char32_t* path : posix_paths) {
        out.push_back(at(path));
    }
    return out;
}

}  // namespace quorvane::testing
