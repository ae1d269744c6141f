#pragma once

// The launcher's runtime on 32-bit Arm, for Debian's armhf (ARMv7, Thumb-2,
// hard-float) and armel (ARMv5TE, Arm code only, soft-float) alike: the
// entry point and the system-call instruction. Only these two belong here;
// everything above them is the same on every processor. The file defines
// runtime::RELATIVE_RELOCATION, runtime::system_call() and the macro
// RUNTIME_ENTRY_POINT, which start.cpp expands into _start.
//
// The processor's ABI, as this file relies on it (the EABI's; the float ABI
// makes no difference to either, as neither passes a float):
//   - system call: the number in r7, up to six arguments in r0 to r5, the
//     instruction svc #0; the result comes back in r0, and an error as
//     -errno in the same register (-4095 to -1), which system_call returns
//     as it is;
//   - entry: the kernel starts _start in Arm state with sp at argc, 8-byte
//     aligned, and every other register meaningless; the entry clears fp
//     (r11) so that nothing walks past the first frame, and passes the
//     stack's address in r0, the first argument's register; lr is the
//     return address bl leaves, into _start, which nothing returns to;
//   - no instruction that ARMv5TE lacks: no movw/movt and no Thumb-2, so an
//     address is a literal word the program counter reaches (which reads 8
//     bytes ahead of its own instruction in Arm state), and bl, which
//     switches to Thumb on its own from ARMv5T on, reaches runtime_start
//     whichever instruction set the compiler chose.

#include <elf.h>

#include "runtime.hpp"

namespace runtime {

// The only relocation start-up applies: base address plus addend (which Arm
// keeps in the word it relocates).
inline constexpr unsigned RELATIVE_RELOCATION = R_ARM_RELATIVE;

// The number in r7, up to six arguments in r0 to r5; the result (or -errno)
// in r0.
inline long system_call(long number, long arg1 = 0, long arg2 = 0, long arg3 = 0, long arg4 = 0, long arg5 = 0,
                        long arg6 = 0) {
    register const long in_r7 asm("r7") = number;
    register long r0_result asm("r0") = arg1;  // NOLINT(misc-const-correctness): the asm writes it
    register const long in_r1 asm("r1") = arg2;
    register const long in_r2 asm("r2") = arg3;
    register const long in_r3 asm("r3") = arg4;
    register const long in_r4 asm("r4") = arg5;
    register const long in_r5 asm("r5") = arg6;
    asm volatile("svc #0"
                 : "+r"(r0_result)
                 : "r"(in_r7), "r"(in_r1), "r"(in_r2), "r"(in_r3), "r"(in_r4), "r"(in_r5)
                 : "memory");
    return r0_result;
}

}  // namespace runtime

// The kernel starts the program here with the stack pointer at argc (argv,
// the environment and the auxiliary vector follow it), 8-byte aligned.
// runtime_start gets that address, on the kernel's stack when the launch's
// frames fit into the page it starts in, else on the launcher's own
// (runtime.hpp), whose distance from the code a literal word holds: the
// linker computes it, so it takes no relocation. Nothing is stored on the
// stack, above or below the stack pointer: bl keeps the return address in
// lr. The code is Arm code whatever the compiler makes, which names the
// instruction set again before each function of its own, and it is ARMv5TE
// code, which ARMv7 runs too. It never returns.
#define RUNTIME_ENTRY_POINT \
    asm(".pushsection .text\n"                                                                                     \
        ".global _start\n"                                                                                         \
        ".type _start, %function\n"                                                                                \
        ".arm\n"                                                                                                   \
        "_start:\n"                                                                                                \
        "    mov fp, #0\n"                                             /* no frame above this one */               \
        "    mov r0, sp\n"                                             /* r0: argc's address, for runtime_start */ \
        "    tst r0, #4096 - " RUNTIME_TEXT(RUNTIME_LAUNCH_DEPTH) "\n" /* room left in this page? */               \
        "    bne 1f\n"                                                 /* yes: stay on the kernel's stack */       \
        "    ldr r1, 3f\n"                                             /* no: how far the own stack's top is */    \
        "2:  add r1, r1, pc\n"                                         /* from here: that top */                   \
        "    mov sp, r1\n"                                             /* onto that stack */                       \
        "1:  bl runtime_start\n"                                       /* never returns */                         \
        "    udf #0\n"                                                 /* a trap, should it return */              \
        "    .p2align 2\n"                                                                                         \
        "3:  .word " RUNTIME_STACK_TOP " - (2b + 8)\n"                 /* how far, from pc as 2 reads it */        \
        ".size _start, . - _start\n"                                                                               \
        ".popsection\n")
