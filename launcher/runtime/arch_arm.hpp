#pragma once

// The launcher's runtime on 32-bit Arm (ARMv7 and later, Debian's armhf):
// the entry point and the system-call instruction. Only these two belong
// here; everything above them is the same on every processor.

#include <elf.h>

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
// runtime_start gets that address; the frame and link registers are cleared
// so that nothing walks past the first frame. The instructions are the same
// in Arm and Thumb code, whichever the compiler makes. It never returns.
#define RUNTIME_ENTRY_POINT          \
    asm(".pushsection .text\n"       \
        ".global _start\n"           \
        ".type _start, %function\n"  \
        "_start:\n"                  \
        "    mov r0, #0\n"           \
        "    mov fp, r0\n"           \
        "    mov lr, r0\n"           \
        "    mov r0, sp\n"           \
        "    bl runtime_start\n"     \
        "    udf #0\n"               \
        ".size _start, . - _start\n" \
        ".popsection\n")
