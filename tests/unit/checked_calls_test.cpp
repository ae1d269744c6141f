// The lean runtime's checking variants of its calls, which fortified code
// reaches: a call that fits its buffer goes through (here to the C library's
// plain function), one that does not stops the process before the call.
#include "checked_calls.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>

namespace {

TEST(CheckedCalls, CallsThatFitGoThrough) {
    // Negative descriptors are ignored by poll, which then finds none ready.
    std::array<pollfd, 2> descriptors{{{-1, POLLIN, 0}, {-1, POLLIN, 0}}};
    EXPECT_EQ(__poll_chk(descriptors.data(), descriptors.size(), 0, sizeof descriptors), 0);

    std::array<char, 256> path{};
    const ssize_t length = __readlink_chk("/proc/self/exe", path.data(), path.size(), path.size());
    EXPECT_GT(length, 0);
    EXPECT_EQ(path[0], '/');

    // O_DIRECTORY is one of O_TMPFILE's bits: alone it needs no mode.
    for (const int flags : {O_RDONLY, O_RDONLY | O_DIRECTORY}) {
        const int descriptor = __open_2(flags == O_RDONLY ? "/dev/null" : "/", flags);
        EXPECT_GE(descriptor, 0) << "flags " << flags;
        if (descriptor >= 0) close(descriptor);
    }
}

TEST(CheckedCallsDeathTest, CallsPastTheirBufferOrWithoutAModeStop) {
    std::array<pollfd, 2> descriptors{{{-1, POLLIN, 0}, {-1, POLLIN, 0}}};
    // A room one byte short of the array holds one descriptor fewer.
    EXPECT_DEATH(__poll_chk(descriptors.data(), descriptors.size(), 0, sizeof descriptors - 1), "");
    std::array<char, 16> path{};
    EXPECT_DEATH(__readlink_chk("/proc/self/exe", path.data(), path.size() + 1, path.size()), "");
    EXPECT_DEATH(__open_2("/tmp", O_RDWR | O_CREAT), "");
    EXPECT_DEATH(__open_2("/tmp", O_RDWR | O_TMPFILE), "");
}

}  // namespace
