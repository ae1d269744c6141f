#pragma once

// The launcher's runtime on aarch64, all that is the processor's own: it
// defines RELATIVE_RELOCATION (the one relocation start-up applies),
// system_call() (the instruction into the kernel) and RUNTIME_ENTRY_POINT
// (_start, written by hand). Everything above them is the same on every
// processor.

#include <elf.h>

#include "runtime.hpp"

namespace runtime {

// The only relocation start-up applies: base address plus addend.
inline constexpr unsigned RELATIVE_RELOCATION = R_AARCH64_RELATIVE;

// The number in x8, up to six arguments in x0 to x5; the result (or -errno)
// in x0.
inline long system_call(long number, long arg1 = 0, long arg2 = 0, long arg3 = 0, long arg4 = 0, long arg5 = 0,
                        long arg6 = 0) {
    register const long in_x8 asm("x8") = number;
    register long x0_result asm("x0") = arg1;  // NOLINT(misc-const-correctness): the asm writes it
    register const long in_x1 asm("x1") = arg2;
    register const long in_x2 asm("x2") = arg3;
    register const long in_x3 asm("x3") = arg4;
    register const long in_x4 asm("x4") = arg5;
    register const long in_x5 asm("x5") = arg6;
    asm volatile("svc #0"
                 : "+r"(x0_result)
                 : "r"(in_x8), "r"(in_x1), "r"(in_x2), "r"(in_x3), "r"(in_x4), "r"(in_x5)
                 : "memory");
    return x0_result;
}

}  // namespace runtime

// The kernel starts the program here with the stack pointer at argc (argv,
// the environment and the auxiliary vector follow it), 16-byte aligned.
// runtime_start gets that address and runs on the kernel's stack when the
// launch's frames fit into the page it starts in, else on the launcher's
// own (runtime.hpp); the frame pointer is cleared so that nothing walks
// past the first frame, and the link register needs no clearing: bl sets it
// to the return address into _start, which nothing returns to. It never
// returns. Built with -mbranch-protection, the file says that every
// indirect branch lands on a BTI instruction, so this code written by hand
// begins with one too ("bti c", written as the hint it is: a no-op to a
// processor without BTI).
#define RUNTIME_ENTRY_POINT \
    asm(".pushsection .text\n"                                                                                     \
        ".global _start\n"                                                                                         \
        ".type _start, %function\n"                                                                                \
        "_start:\n"                                                                                                \
        "    hint #34\n"                                               /* bti c: a landing pad for BTI */          \
        "    mov x29, #0\n"                                            /* no frame above this one */               \
        "    mov x0, sp\n"                                             /* x0: argc's address, for runtime_start */ \
        "    tst x0, #4096 - " RUNTIME_TEXT(RUNTIME_LAUNCH_DEPTH) "\n" /* room left in this page? */               \
        "    b.ne 1f\n"                                                /* yes: stay on the kernel's stack */       \
        "    adrp x9, " RUNTIME_STACK_TOP "\n"                         /* no: the page of the own stack's top */   \
        "    add x9, x9, :lo12:" RUNTIME_STACK_TOP "\n"                /* and the top in that page */              \
        "    mov sp, x9\n"                                             /* onto that stack */                       \
        "1:  bl runtime_start\n"                                       /* never returns */                         \
        "    udf #0\n"                                                 /* a trap, should it return */              \
        ".size _start, . - _start\n"                                                                               \
        ".popsection\n")
