#pragma once

// The launcher's runtime: what its files share. The runtime gives the
// launcher the few C functions it calls, each a thin wrapper of one system
// call or a short loop, and the start-up before main. It is not a C library
// and must not become one: a function goes in only when the launcher calls
// it, and the link fails loudly for any other.

// The kernel maps the initial stack only as far as the arguments reach, and
// grows it as frames go deeper, taking address space for it: once an
// allocation has taken the last of that, a stack that cannot grow is a
// SIGSEGV. So the launch runs on the kernel's stack only when its deepest
// frames (about 1.2 KiB; RUNTIME_LAUNCH_DEPTH leaves room) fit into the
// page the stack pointer starts in, which the kernel has mapped; otherwise
// the entry point (arch_*.hpp) moves the stack pointer to a stack of its own
// in the image's zero-filled data, which execve has mapped, or the launcher
// never starts. The arena of the first blocks malloc hands out comes first,
// beside the runtime's other variables, so that it shares their page.

// Macros, as the entry point's assembly takes them as text.
// NOLINTBEGIN(cppcoreguidelines-macro-usage,modernize-macro-to-enum)
// A power of two up to 2048, so that one test of the stack pointer's bits
// tells whether it lies at least this far into its (4 KiB or larger) page.
#define RUNTIME_LAUNCH_DEPTH 2048
#define RUNTIME_ARENA_SIZE 3072
#define RUNTIME_STACK_SIZE 32768
#define RUNTIME_TEXT(value) RUNTIME_TEXT_OF(value)
#define RUNTIME_TEXT_OF(value) #value
// The top of the launcher's own stack, for the entry point's assembly.
#define RUNTIME_STACK_TOP "runtime_memory + " RUNTIME_TEXT(RUNTIME_ARENA_SIZE) " + " RUNTIME_TEXT(RUNTIME_STACK_SIZE)
// NOLINTEND(cppcoreguidelines-macro-usage,modernize-macro-to-enum)

namespace runtime {

struct LaunchMemory {
    alignas(16) unsigned char arena[RUNTIME_ARENA_SIZE];
    alignas(16) unsigned char stack[RUNTIME_STACK_SIZE];
};

// A system call's raw result, which is -errno on failure, as the C library
// reports it: -1 with errno set.
long result_or_errno(long result);

[[noreturn]] void exit_process(int status);

}  // namespace runtime

// Defined in memory.cpp; the entry point reaches it by name.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the launch's memory; one thread.
extern "C" __attribute__((visibility("hidden"))) runtime::LaunchMemory runtime_memory;
