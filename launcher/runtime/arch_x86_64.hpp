#pragma once

// The launcher's runtime on x86-64: the entry point and the system-call
// instruction. Only these two belong here; everything above them is the same
// on every processor.

#include <elf.h>

namespace runtime {

// The only relocation start-up applies: base address plus addend.
inline constexpr unsigned RELATIVE_RELOCATION = R_X86_64_RELATIVE;

// Up to six arguments in rdi, rsi, rdx, r10, r8, r9; the result (or -errno)
// in rax. The kernel clobbers rcx and r11.
inline long system_call(long number, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0, long a5 = 0,
                        long a6 = 0) {
    register long r10 asm("r10") = a4;
    register long r8 asm("r8") = a5;
    register long r9 asm("r9") = a6;
    long result = number;
    asm volatile("syscall"
                 : "+a"(result)
                 : "D"(a1), "S"(a2), "d"(a3), "r"(r10), "r"(r8), "r"(r9)
                 : "rcx", "r11", "memory");
    return result;
}

}  // namespace runtime

// The kernel starts the program here with the stack pointer at argc (argv,
// the environment and the auxiliary vector follow it). runtime_start gets
// that address, on a stack aligned as a call expects; it never returns.
#define RUNTIME_ENTRY_POINT                \
    asm(".text\n"                          \
        ".global _start\n"                 \
        ".type _start, @function\n"        \
        "_start:\n"                        \
        "    xor %ebp, %ebp\n"             \
        "    mov %rsp, %rdi\n"             \
        "    and $-16, %rsp\n"             \
        "    call runtime_start\n"         \
        "    hlt\n"                        \
        ".size _start, . - _start\n")
