#include "process_start.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

namespace {

constexpr std::size_t STANDARD_DESCRIPTORS = 3;
using DescriptorSet = std::array<bool, STANDARD_DESCRIPTORS>;

// One poll with no events and no timeout tells which of 0-2 are closed
// (POLLNVAL). Where poll cannot be used (EINVAL when RLIMIT_NOFILE is below
// 3, EAGAIN and ENOMEM for want of memory) each is asked with fcntl instead.
std::expected<DescriptorSet, LaunchError> find_closed_descriptors() {
    std::array<pollfd, STANDARD_DESCRIPTORS> polled{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
    int result = 0;
    do result = poll(polled.data(), polled.size(), 0);
    while (result < 0 && errno == EINTR);

    DescriptorSet closed{};
    if (result >= 0) {
        for (std::size_t fd = 0; fd < STANDARD_DESCRIPTORS; ++fd) closed[fd] = (polled[fd].revents & POLLNVAL) != 0;
        return closed;
    }
    if (errno != EINVAL && errno != EAGAIN && errno != ENOMEM) {
        return std::unexpected(LaunchError{});
    }
    for (std::size_t fd = 0; fd < STANDARD_DESCRIPTORS; ++fd) {
        closed[fd] = fcntl(static_cast<int>(fd), F_GETFD) < 0 && errno == EBADF;
    }
    return closed;
}

int open_dev_null() {
    int fd = -1;
    do fd = open("/dev/null", O_RDWR);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

std::expected<void, LaunchError> repair_standard_descriptors() {
    const auto closed = find_closed_descriptors();
    if (!closed) return std::unexpected(closed.error());

    // Every lower descriptor is open when a closed one is repaired, so open
    // and dup return exactly its number.
    int source = -1;
    for (const bool is_closed : *closed) {
        if (!is_closed) continue;
        int repaired = source >= 0 ? dup(source) : -1;
        if (repaired < 0) repaired = source = open_dev_null();
        if (repaired < 0) {
            return std::unexpected(LaunchError{});
        }
    }
    return {};
}

// Cannot fail: SIGPIPE exists and may be ignored.
void ignore_sigpipe() { static_cast<void>(std::signal(SIGPIPE, SIG_IGN)); }
