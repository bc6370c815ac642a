#pragma once

// How many folders a recursive walk lists at once.

#include <algorithm>
#include <string>
#include <thread>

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
inline WalkThreads walk_threads()
{
    // Sixteen listings in flight overlap the waits of a network share or a
    // slow stick well enough that a wide tree lists in a small part of the
    // time of its waits one after the other, while sixteen threads' stacks
    // and open folders cost little; servers answer only so many requests
    // of one client at once anyway.
    constexpr unsigned WHILE_WAITING = 16;
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    return {std::min(cores, WHILE_WAITING), WHILE_WAITING};
}

// list_files with the given threads; {1, 1} lists one folder at a time.
Result<PathList> list_files(const std::string& folder, Walk walk, WorkProgress* progress,
                            WalkThreads threads);

}  // namespace quorvane
