#pragma once

// The files the program keeps in the user's state folder while a batch
// runs: where that folder is, files made under a lock that tells a running
// program's file from one whose program is gone, written and flushed to the
// disk, read back, set aside and removed.

#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_handle.hpp"
#include "platform/system_error.hpp"

namespace quorvane {

// The program's state folder: $XDG_STATE_HOME/quorvane, by default
// ~/.local/state/quorvane; on Windows %LOCALAPPDATA%\Quorvane. Empty when
// no variable names a place for it.
std::string state_folder();

// Makes the folder `path` and those above it that are missing.
SystemError make_folder_tree(const std::string& path);

// Creates `path` only if nothing is there, open for writing, and takes the
// exclusive lock on it (flock(2); LockFileEx on Windows), which it keeps
// until `file` is closed.
SystemError create_locked(const std::string& path, SystemHandle& file);

// Opens `path` for reading and takes its exclusive lock unless another
// holds it; `busy` tells that case, with no error and `file` not open.
SystemError open_locked(const std::string& path, SystemHandle& file, bool& busy);

// Whether the open file still has a name in its folder: a program that
// removes its own file under the lock may do so between another's open and
// its lock.
bool still_named(const SystemHandle& file);

SystemError write_all(const SystemHandle& file, std::string_view bytes);
SystemError read_all(const SystemHandle& file, std::string& bytes);

// Flushes the file's data to the disk (fsync(2); FlushFileBuffers), and a
// folder's entries (fsync(2) of the folder; nothing to do on Windows, where
// flushing the file commits its entry).
SystemError flush_file(const SystemHandle& file);
SystemError flush_folder(const std::string& folder);

// The names of the files in `folder`, "." and ".." left out.
SystemError file_names(const std::string& folder, std::vector<std::string>& names);

SystemError remove_file(const std::string& path);
// Gives a file of the state folder another name, never replacing one.
SystemError move_aside(const std::string& from, const std::string& to);

}  // namespace quorvane
