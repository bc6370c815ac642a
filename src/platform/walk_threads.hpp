#pragma once

// How many folders the recursive walk on POSIX systems lists at once.

#include <string>

#include "platform/listing.hpp"

namespace quorvane {

// A recursive walk lists `while_fast` folders at once, one thread each, and
// adds threads up to `while_waiting` only while its listings wait for the
// volume (a network share, a slow USB stick) rather than keep the processor
// busy: there, listings in flight overlap their waits, while on a fast
// local volume more threads than cores would only contend.
struct WalkThreads {
    unsigned while_fast = 1;
    unsigned while_waiting = 1;
};

// What list_files uses: as many threads as the machine has cores (at least
// two), and up to 16 while listings wait.
WalkThreads walk_threads();

// list_files with the given threads; {1, 1} lists one folder at a time.
Result<PathList> list_files(const std::string& folder, Walk walk, WorkProgress* progress,
                            WalkThreads threads);

}  // namespace quorvane
