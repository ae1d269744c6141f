#pragma once

// The launcher's runtime on riscv64, all that is the processor's own: it
// defines RELATIVE_RELOCATION (the one relocation start-up applies),
// system_call() (the instruction into the kernel) and RUNTIME_ENTRY_POINT
// (_start, written by hand). Everything above them is the same on every
// processor.

#include <elf.h>

#include "runtime.hpp"

namespace runtime {

// The only relocation start-up applies: base address plus addend.
inline constexpr unsigned RELATIVE_RELOCATION = R_RISCV_RELATIVE;

// The number in a7, up to six arguments in a0 to a5; the result (or -errno)
// in a0.
inline long system_call(long number, long arg1 = 0, long arg2 = 0, long arg3 = 0, long arg4 = 0, long arg5 = 0,
                        long arg6 = 0) {
    register const long in_a7 asm("a7") = number;
    register long a0_result asm("a0") = arg1;  // NOLINT(misc-const-correctness): the asm writes it
    register const long in_a1 asm("a1") = arg2;
    register const long in_a2 asm("a2") = arg3;
    register const long in_a3 asm("a3") = arg4;
    register const long in_a4 asm("a4") = arg5;
    register const long in_a5 asm("a5") = arg6;
    asm volatile("ecall"
                 : "+r"(a0_result)
                 : "r"(in_a7), "r"(in_a1), "r"(in_a2), "r"(in_a3), "r"(in_a4), "r"(in_a5)
                 : "memory");
    return a0_result;
}

}  // namespace runtime

// The kernel starts the program here with the stack pointer at argc (argv,
// the environment and the auxiliary vector follow it), 16-byte aligned.
// The global pointer is set first, as the ABI asks, in case the linker
// relaxed an access to be relative to it (its own address must not be
// relaxed, hence norelax); the frame pointer is cleared so that nothing
// walks past the first frame, and ra needs no clearing: call sets it to the
// return address into _start, which nothing returns to. runtime_start gets
// the stack's address, on the kernel's stack when the launch's frames fit
// into the page it starts in, else on the launcher's own (runtime.hpp);
// the bit tested is the one of RUNTIME_LAUNCH_DEPTH, which no immediate
// operand can hold. It never returns.
#define RUNTIME_ENTRY_POINT \
    asm(".pushsection .text\n"                                                                                   \
        ".global _start\n"                                                                                       \
        ".type _start, @function\n"                                                                              \
        "_start:\n"                                                                                              \
        "    .option push\n"                                                                                     \
        "    .option norelax\n"                                                                                  \
        "    lla gp, __global_pointer$\n"                            /* the global pointer, not relaxed */       \
        "    .option pop\n"                                                                                      \
        "    li s0, 0\n"                                             /* no frame above this one */               \
        "    mv a0, sp\n"                                            /* a0: argc's address, for runtime_start */ \
        "    li t0, 4096 - " RUNTIME_TEXT(RUNTIME_LAUNCH_DEPTH) "\n" /* the bit to test */                       \
        "    and t0, t0, a0\n"                                       /* room left in this page? */               \
        "    bnez t0, 1f\n"                                          /* yes: stay on the kernel's stack */       \
        "    lla sp, " RUNTIME_STACK_TOP "\n"                        /* no: onto the launcher's stack */         \
        "1:  call runtime_start\n"                                   /* never returns */                         \
        "    unimp\n"                                                /* a trap, should it return */              \
        ".size _start, . - _start\n"                                                                             \
        ".popsection\n")
