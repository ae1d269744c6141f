#pragma once

// The launcher's runtime on s390x (64-bit z/Architecture, big-endian): the
// entry point and the system-call instruction. Only these two belong here;
// everything above them is the same on every processor. It defines
// RELATIVE_RELOCATION, runtime::system_call() and RUNTIME_ENTRY_POINT.
//
// The processor's ABI, as this file uses it:
// - system call: svc 0, the number in r1 (svc's own immediate holds only
//   numbers below 256), up to six arguments in r2 to r7;
// - the result, or -errno, comes back in r2; nothing else is clobbered;
// - at entry the kernel leaves r15, the stack pointer, at argc (argv, the
//   environment and the auxiliary vector follow it), 8-byte aligned;
// - a call needs 160 bytes at the stack pointer, the register save area the
//   callee stores into, whose first word is the back chain: zero in the
//   first frame;
// - brasl calls with the return address in r14; r11 is the frame pointer;
// - the thread pointer is the access registers a0 (high half) and a1.
// The stack protector of GCC for s390x reads its canary at the thread
// pointer + 40 and has no option to read a global instead: the entry point
// points the thread pointer 40 bytes before __stack_chk_guard, which
// start-up sets (start.cpp). No other code reads the thread pointer: the
// build refuses TLS (cmake/CheckLeanLauncher.cmake).

#include <elf.h>

#include "runtime.hpp"

namespace runtime {

// The only relocation start-up applies: base address plus addend.
inline constexpr unsigned RELATIVE_RELOCATION = R_390_RELATIVE;

inline long system_call(long number, long arg1 = 0, long arg2 = 0, long arg3 = 0, long arg4 = 0, long arg5 = 0,
                        long arg6 = 0) {
    register const long in_r1 asm("r1") = number;
    register long r2_result asm("r2") = arg1;  // NOLINT(misc-const-correctness): the asm writes it
    register const long in_r3 asm("r3") = arg2;
    register const long in_r4 asm("r4") = arg3;
    register const long in_r5 asm("r5") = arg4;
    register const long in_r6 asm("r6") = arg5;
    register const long in_r7 asm("r7") = arg6;
    asm volatile("svc 0"
                 : "+r"(r2_result)
                 : "r"(in_r1), "r"(in_r3), "r"(in_r4), "r"(in_r5), "r"(in_r6), "r"(in_r7)
                 : "memory");
    return r2_result;
}

}  // namespace runtime

// The entry point, step by step: runtime_start gets the initial stack's
// address; it runs on the kernel's stack when the launch's frames fit into
// the page it starts in, else on the launcher's own (runtime.hpp); the
// save area is taken by moving the stack pointer first, so that nothing is
// stored below it; every address is PC-relative (larl), with no
// relocation. It never returns.
#define RUNTIME_ENTRY_POINT \
    asm(".pushsection .text\n"                                                                                 \
        ".global _start\n"                                                                                     \
        ".type _start, @function\n"                                                                            \
        "_start:\n"                                                                                            \
        /* runtime_start's argument: the initial stack, at argc. */                                            \
        "    lgr %r2, %r15\n"                                                                                  \
        /* Is the stack pointer RUNTIME_LAUNCH_DEPTH or more into its page, any bit of the mask one (condition \
           code 1, 2 or 3, where jo would take 3 alone: all of them one)? Then the kernel's stack will do. */   \
        "    tmll %r15, 4096 - " RUNTIME_TEXT(RUNTIME_LAUNCH_DEPTH) "\n"                                        \
        "    jnz 1f\n"                                                                                         \
        /* Else the launcher's own stack. */                                                                   \
        "    larl %r15, " RUNTIME_STACK_TOP "\n"                                                               \
        /* The callee's register save area, at the new stack pointer. */                                       \
        "1:  aghi %r15, -160\n"                                                                                \
        /* Its back chain is zero: nothing walks past this frame. */                                           \
        "    xc 0(8, %r15), 0(%r15)\n"                                                                         \
        /* The thread pointer, a0:a1, at __stack_chk_guard - 40, where the stack protector reads. */           \
        "    larl %r1, __stack_chk_guard - 40\n"                                                               \
        "    sar %a1, %r1\n"                                                                                   \
        "    srlg %r1, %r1, 32\n"                                                                              \
        "    sar %a0, %r1\n"                                                                                   \
        /* No frame pointer; the return address brasl leaves in r14 is this call's, which never returns. */  \
        "    lghi %r11, 0\n"                                                                                   \
        "    brasl %r14, runtime_start\n"                                                                      \
        /* Not reached: an invalid operation, should it ever be. */                                            \
        "    .short 0\n"                                                                                       \
        ".size _start, . - _start\n"                                                                           \
        ".popsection\n")
