#include "launch_stack.hpp"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstddef>

#include "launch_error.hpp"

namespace {

// Far more than the deepest call chain of the launch below main, the C
// library's own frames included.
constexpr std::size_t LAUNCH_STACK = std::size_t{32} * 1024;

// Where the handler below runs: not on the stack, which is what failed.
// Room for the largest signal frame a processor's registers make.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): only the handler runs on it.
alignas(16) std::array<unsigned char, std::size_t{64} * 1024> fault_stack;

[[noreturn]] void stack_cannot_grow(int /*signal*/) { _exit(EXIT_LAUNCH_FAILED); }

// Touches the lowest byte of a frame LAUNCH_STACK deep, which grows the
// stack down to it (or faults; the stack-clash probes of distributions'
// builds touch every page on the way, which is as good). The launch's frames
// reuse these pages later, and the stack never shrinks again.
[[gnu::noinline]] void grow_stack() {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): only its lowest byte is written.
    std::array<unsigned char, LAUNCH_STACK> frame;
    frame[0] = 0;
    // The store must happen, though nothing reads it.
    asm volatile("" : : "r"(frame.data()) : "memory");
}

}  // namespace

// The kernel grows the stack as frames go deeper, and a stack that cannot
// grow is a SIGSEGV: while the stack grows here, a handler on a stack of its
// own ends the process with the launch's status instead, before anything
// was written. Dispositions and the alternate stack are as they were
// afterwards, so korrin inherits what the launcher was given.
bool reserve_launch_stack() {
    stack_t handler_stack{};
    handler_stack.ss_sp = fault_stack.data();
    handler_stack.ss_size = fault_stack.size();
    if (sigaltstack(&handler_stack, nullptr) != 0) return false;
    struct sigaction on_fault {};
    on_fault.sa_handler = stack_cannot_grow;
    on_fault.sa_flags = SA_ONSTACK;
    struct sigaction previous {};
    if (sigaction(SIGSEGV, &on_fault, &previous) != 0) return false;

    grow_stack();

    handler_stack.ss_flags = SS_DISABLE;
    return sigaction(SIGSEGV, &previous, nullptr) == 0 && sigaltstack(&handler_stack, nullptr) == 0;
}
