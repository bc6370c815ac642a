#pragma once

// Makes the start of new threads fail, as it does when a process has reached
// its thread limit or has no memory left for a stack: while a
// FailingThreadStarts object lives, pthread_create refuses with EAGAIN the
// threads that std::thread and std::jthread start, which then throw
// std::system_error. Those are the program's own threads; the toolkit's
// (QThread) still start. The executable that
// links thread_start_fault.cpp takes pthread_create's place for the whole
// process; outside such a scope it starts threads as usual.

namespace quorvane::testing {

class FailingThreadStarts {
public:
    FailingThreadStarts();
    ~FailingThreadStarts();
    FailingThreadStarts(const FailingThreadStarts&) = delete;
    FailingThreadStarts& operator=(const FailingThreadStarts&) = delete;

    // How many starts were refused in this scope.
    int refused() const;
};

}  // namespace quorvane::testing
