#pragma once

// Runs an action while every file descriptor the process may have is taken:
// a folder still passes a stat (which needs no descriptor) but cannot be
// opened for listing, and renames by path still work. Unlike permissions,
// this binds root too, so a folder that cannot be listed can be made on any
// machine.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <functional>

namespace quorvane::testing {

// Runs `action` with only `left` descriptors free: those above the lowest
// free one are beyond the limit.
inline void with_descriptors_left(int left, const std::function<void()>& action)
{
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);

    // The limit comes back however the action ends, a throw included, so
    // that no later test runs short of descriptors.
    struct Restore {
        const rlimit& saved;
        ~Restore() { EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0); }
    };
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free + left);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const Restore restore{saved};
    action();
}

inline void with_no_descriptor_left(const std::function<void()>& action)
{
    with_descriptors_left(0, action);
}

}  // namespace quorvane::testing
