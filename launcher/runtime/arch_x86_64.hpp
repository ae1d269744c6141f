#pragma once

// The launcher's runtime on x86-64, all that is the processor's own: it
// defines RELATIVE_RELOCATION (the one relocation start-up applies),
// system_call() (the instruction into the kernel) and RUNTIME_ENTRY_POINT
// (_start, written by hand). Everything above them is the same on every
// processor.

#include <elf.h>

#include "runtime.hpp"

namespace runtime {

// The only relocation start-up applies: base address plus addend.
inline constexpr unsigned RELATIVE_RELOCATION = R_X86_64_RELATIVE;

// Up to six arguments in rdi, rsi, rdx, r10, r8, r9; the result (or -errno)
// in rax. The kernel clobbers rcx and r11.
inline long system_call(long number, long arg1 = 0, long arg2 = 0, long arg3 = 0, long arg4 = 0, long arg5 = 0,
                        long arg6 = 0) {
    register const long in_r10 asm("r10") = arg4;
    register const long in_r8 asm("r8") = arg5;
    register const long in_r9 asm("r9") = arg6;
    long result = number;  // NOLINT(misc-const-correctness): the asm writes it
    asm volatile("syscall"
                 : "+a"(result)
                 : "D"(arg1), "S"(arg2), "d"(arg3), "r"(in_r10), "r"(in_r8), "r"(in_r9)
                 : "rcx", "r11", "memory");
    return result;
}

}  // namespace runtime

// The kernel starts the program here with the stack pointer at argc (argv,
// the environment and the auxiliary vector follow it). runtime_start gets
// that address, on a stack aligned as a call expects: the kernel's, when the
// launch's frames fit into the page it starts in, else the launcher's own
// (runtime.hpp). It never returns. Built with -fcf-protection, the file says
// that every indirect branch lands on an endbr64, so this code written by
// hand begins with one too; to a processor without CET it is a no-op.
#define RUNTIME_ENTRY_POINT \
    asm(".pushsection .text\n"                                                                                         \
        ".global _start\n"                                                                                             \
        ".type _start, @function\n"                                                                                    \
        "_start:\n"                                                                                                    \
        "    endbr64\n"                                                   /* a landing pad for CET */                  \
        "    xor %ebp, %ebp\n"                                            /* no frame above this one */                \
        "    mov %rsp, %rdi\n"                                            /* rdi: argc's address, for runtime_start */ \
        "    and $-16, %rsp\n"                                            /* aligned for the call below */             \
        "    test $4096 - " RUNTIME_TEXT(RUNTIME_LAUNCH_DEPTH) ", %esp\n" /* room left in this page? */                \
        "    jnz 1f\n"                                                    /* yes: stay on the kernel's stack */        \
        "    lea " RUNTIME_STACK_TOP "(%rip), %rsp\n"                     /* no: onto the launcher's stack */          \
        "1:  call runtime_start\n"                                        /* never returns */                          \
        "    hlt\n"                                                       /* a trap, should it return */               \
        ".size _start, . - _start\n"                                                                                   \
        ".popsection\n")
