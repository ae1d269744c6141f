#pragma once

// The launcher's runtime on loongarch64 (LP64D), all that is the
// processor's own: it defines RELATIVE_RELOCATION (the one relocation
// start-up applies), system_call() (the instruction into the kernel) and
// RUNTIME_ENTRY_POINT (_start, written by hand). Everything above them is
// the same on every processor.

#include <elf.h>

#include "runtime.hpp"

namespace runtime {

// The only relocation start-up applies: base address plus addend.
inline constexpr unsigned RELATIVE_RELOCATION = R_LARCH_RELATIVE;

// "syscall 0" with the number in a7 and up to six arguments in a0 to a5;
// the result (or -errno) comes back in a0. The kernel may change the
// temporaries t0 to t8 on the way; every other register, a1 to a7 among
// them, keeps its value.
inline long system_call(long number, long arg1 = 0, long arg2 = 0, long arg3 = 0, long arg4 = 0, long arg5 = 0,
                        long arg6 = 0) {
    register const long in_a7 asm("$a7") = number;
    register long a0_result asm("$a0") = arg1;  // NOLINT(misc-const-correctness): the asm writes it
    register const long in_a1 asm("$a1") = arg2;
    register const long in_a2 asm("$a2") = arg3;
    register const long in_a3 asm("$a3") = arg4;
    register const long in_a4 asm("$a4") = arg5;
    register const long in_a5 asm("$a5") = arg6;
    asm volatile("syscall 0"
                 : "+r"(a0_result)
                 : "r"(in_a7), "r"(in_a1), "r"(in_a2), "r"(in_a3), "r"(in_a4), "r"(in_a5)
                 : "$t0", "$t1", "$t2", "$t3", "$t4", "$t5", "$t6", "$t7", "$t8", "memory");
    return a0_result;
}

}  // namespace runtime

// The kernel starts the program here with the stack pointer at argc (argv,
// the environment and the auxiliary vector follow it), 16-byte aligned.
// The frame pointer and return address are cleared so that nothing walks
// past the first frame; the thread pointer ($tp) is neither set nor read
// (the canary is a global variable). runtime_start gets the stack's
// address, on the kernel's stack when the launch's frames fit into the page
// it starts in, else on the launcher's own (runtime.hpp): andi takes the
// bit of RUNTIME_LAUNCH_DEPTH as its 12-bit unsigned immediate, and
// pcalau12i with addi.d reach the own stack's top relative to this code,
// as a position-independent program must. It never returns.
#define RUNTIME_ENTRY_POINT \
    asm(".pushsection .text\n"                                                                                   \
        ".global _start\n"                                                                                       \
        ".type _start, @function\n"                                                                              \
        "_start:\n"                                                                                              \
        "    move $fp, $zero\n"                                            /* no frame above this one */         \
        "    move $ra, $zero\n"                                            /* and no return address */           \
        "    move $a0, $sp\n"                                /* a0: argc's address, for runtime_start */         \
        "    andi $t0, $a0, 4096 - " RUNTIME_TEXT(RUNTIME_LAUNCH_DEPTH) "\n" /* room left in this page? */       \
        "    bnez $t0, 1f\n"                                               /* yes: stay on the kernel's stack */ \
        "    pcalau12i $t0, %pc_hi20(" RUNTIME_STACK_TOP ")\n"             /* no: the own stack top's 4 KiB */   \
        "    addi.d $sp, $t0, %pc_lo12(" RUNTIME_STACK_TOP ")\n"           /* and the top in them: its stack */  \
        "1:  bl runtime_start\n"                                           /* never returns */                   \
        "    break 0\n"                                                    /* a trap, should it return */        \
        ".size _start, . - _start\n"                                                                             \
        ".popsection\n")
