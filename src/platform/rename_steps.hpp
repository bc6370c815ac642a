#pragma once

// The few steps of a rename that each system makes its own way; the change
// of spelling (change_spelling.cpp) is built from them the same way
// everywhere.

#include "platform/folder_handle.hpp"
#include "platform/system_error.hpp"

namespace quorvane {

// Whether `name` is spelled exactly so among the entries of `folder`.
bool spelled_so(const FolderHandle& folder, const char* name);

// Whether `error`, from rename_without_replacing, says that something
// exists at the destination.
bool is_taken(SystemError error);

// This process's id, which makes temporary names unique on the machine.
unsigned long process_id();

}  // namespace quorvane
