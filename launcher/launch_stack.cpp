#include "launch_stack.hpp"

#include <array>
#include <csignal>
#include <cstddef>

namespace {

// Far more than the deepest call chain of the launch below main, the C
// library's own frames included.
constexpr std::size_t LAUNCH_STACK = std::size_t{32} * 1024;

}  // namespace

// The frame of this function reaches LAUNCH_STACK below main's, and the
// kernel writes the signal mask at its lowest address. That write, from the
// kernel, grows the stack down to it, and when the address space has no
// room the call fails with EFAULT where a write of the launcher's own
// would be a SIGSEGV. The frames of the launch reuse these pages, and the
// stack never shrinks again.
bool reserve_launch_stack() {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): only the kernel writes it.
    std::array<sigset_t, LAUNCH_STACK / sizeof(sigset_t)> reserved;
    return sigprocmask(SIG_BLOCK, nullptr, reserved.data()) == 0;
}
