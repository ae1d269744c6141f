#include "launch_stack.hpp"

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace {

// Far more than the deepest call chain of the launch below main, the C
// library's own frames included.
constexpr std::size_t LAUNCH_STACK = std::size_t{32} * 1024;

}  // namespace

// The kernel writes the signal mask LAUNCH_STACK below this frame. That
// write, from the kernel, grows the stack down to it, and when the address
// space has no room the call fails with EFAULT where a write of the
// launcher's own would be a SIGSEGV. The address lies below the stack
// pointer, not in a frame of this function: the call instruction's own
// push, and a compiler's stack-clash probes of a large frame, would touch
// the new pages first. The frames of the launch reuse these pages, and the
// stack never shrinks again.
bool reserve_launch_stack() {
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    auto* lowest = reinterpret_cast<sigset_t*>((frame - LAUNCH_STACK) & ~std::uintptr_t{alignof(sigset_t) - 1});
    return sigprocmask(SIG_BLOCK, nullptr, lowest) == 0;
}
