#pragma once

// This machine's file system with every call passed on to it: the base of
// the tests' file systems that change a call or two. Only the calls each
// file system must have are passed on; lists of lookups (exist_each and the
// like) take the one-at-a-time way of RenameFileSystem unless a test's file
// system passes them on too.

#include <string>
#include <vector>

#include "platform/file_system.hpp"

namespace quorvane::testing {

class SystemForwarding : public RenameFileSystem {
public:
    Lookup exists(const std::string& path) override { return system_.exists(path); }
    Result<std::vector<std::string>> entries(const std::string& folder) override
    {
        return system_.entries(folder);
    }
    NameLimit name_limit(const std::string& folder) override { return system_.name_limit(folder); }
    SystemError rename(const std::string& from, const std::string& to) override
    {
        return system_.rename(from, to);
    }
    SystemError change_spelling(const std::string& from, const std::string& to) override
    {
        return system_.change_spelling(from, to);
    }
    FileIdentity identity(const std::string& path) override { return system_.identity(path); }

protected:
    SystemFileSystem system_;
};

}  // namespace quorvane::testing
