#pragma once

// The launcher's runtime: what its files share. The runtime gives the
// launcher the few C functions it calls, each a thin wrapper of one system
// call or a short loop, and the start-up before main. It is not a C library
// and must not become one: a function goes in only when the launcher calls
// it, and the link fails loudly for any other.

// The launcher runs on a stack of its own in the image's zero-filled data,
// not on the one the kernel set up, which the kernel maps only as far as the
// arguments reach: growing that one takes address space when the launch
// may have used the last of it, and a refused growth is a SIGSEGV. The
// image's own pages are mapped by execve or the launcher never starts. Right
// above the stack lie the first blocks malloc hands out, so that the top of
// the stack and the first allocations share a page. The entry point (arch_*.hpp)
// sets the stack pointer to runtime_memory + RUNTIME_STACK_SIZE.
#define RUNTIME_STACK_SIZE 32768
#define RUNTIME_TEXT(value) RUNTIME_TEXT_OF(value)
#define RUNTIME_TEXT_OF(value) #value

namespace runtime {

// The launcher's deepest frames take a few hundred bytes; a launch's
// allocations take a few hundred bytes with a handful of arguments.
inline constexpr unsigned long ARENA_SIZE = 8192;

struct LaunchMemory {
    alignas(16) unsigned char stack[RUNTIME_STACK_SIZE];
    alignas(16) unsigned char arena[ARENA_SIZE];
};


// A system call's raw result, which is -errno on failure, as the C library
// reports it: -1 with errno set.
long result_or_errno(long result);

[[noreturn]] void exit_process(int status);

}  // namespace runtime

// Defined in memory.cpp; the entry point reaches it by name.
extern "C" __attribute__((visibility("hidden"))) runtime::LaunchMemory runtime_memory;
