#pragma once

// The launcher's runtime on i386, all that is the processor's own: it
// defines RELATIVE_RELOCATION (the one relocation start-up applies),
// system_call() (the instruction into the kernel) and RUNTIME_ENTRY_POINT
// (_start, written by hand). Everything above them is the same on every
// processor.

#include <elf.h>

#include "runtime.hpp"

namespace runtime {

// The only relocation start-up applies: base address plus addend (which
// i386 keeps in the word it relocates).
inline constexpr unsigned RELATIVE_RELOCATION = R_386_RELATIVE;

// The number in eax, up to six arguments in ebx, ecx, edx, esi, edi and ebp;
// the result (or -errno) in eax. ebp may hold the frame pointer, so the
// sixth argument goes through the stack into it, and ebp is restored.
inline long system_call(long number, long arg1 = 0, long arg2 = 0, long arg3 = 0, long arg4 = 0, long arg5 = 0,
                        long arg6 = 0) {
    long result = number;  // NOLINT(misc-const-correctness): the asm writes it
    asm volatile(
        "pushl %6\n\t"
        "push %%ebp\n\t"
        "mov 4(%%esp), %%ebp\n\t"
        "int $0x80\n\t"
        "pop %%ebp\n\t"
        "add $4, %%esp"
        : "+a"(result)
        : "b"(arg1), "c"(arg2), "d"(arg3), "S"(arg4), "D"(arg5), "g"(arg6)
        : "memory");
    return result;
}

}  // namespace runtime

// The kernel starts the program here with the stack pointer at argc (argv,
// the environment and the auxiliary vector follow it). runtime_start gets
// that address as its argument on the stack, which is 16-byte aligned at
// the call as the ABI asks: the kernel's stack, when the launch's frames fit
// into the page it starts in, else the launcher's own (runtime.hpp), whose
// address the code takes relative to its own, read by the call to the next
// instruction. That call's push must not reach below the kernel's stack, so
// it overwrites argc, which is put back at the stack pointer before it moves:
// nothing is ever stored below the stack pointer, where a signal's frame may
// land at any moment (and memcheck counts the bytes as lost). It never
// returns. Built with -fcf-protection, the file says that every indirect
// branch lands on an endbr32, so this code written by hand begins with one
// too; to a processor without CET it is a no-op.
#define RUNTIME_ENTRY_POINT \
    asm(".pushsection .text\n"                                                                                         \
        ".global _start\n"                                                                                             \
        ".type _start, @function\n"                                                                                    \
        "_start:\n"                                                                                                    \
        "    endbr32\n"                                                   /* a landing pad for CET */                  \
        "    xor %ebp, %ebp\n"                                            /* no frame above this one */                \
        "    mov %esp, %eax\n"                                            /* eax: argc's address, for runtime_start */ \
        "    and $-16, %esp\n"                                            /* aligned for the call below */             \
        "    test $4096 - " RUNTIME_TEXT(RUNTIME_LAUNCH_DEPTH) ", %esp\n" /* room left in this page? */                \
        "    jnz 1f\n"                                                    /* yes: stay on the kernel's stack */        \
        "    mov (%eax), %edx\n"                                          /* no: keep argc, which the call covers */   \
        "    lea 4(%eax), %esp\n"                                         /* the call's push lands on argc */          \
        "    call 2f\n"                                                   /* pushes the address of 2 */                \
        "2:  mov (%esp), %ecx\n"                                          /* ecx: that address, left in place */       \
        "    mov %edx, (%esp)\n"                                          /* argc back, at the stack pointer */        \
        "    lea " RUNTIME_STACK_TOP " - 2b(%ecx), %esp\n"                /* onto the launcher's own stack */          \
        "1:  sub $12, %esp\n"                                             /* 16-byte aligned after the push */         \
        "    push %eax\n"                                                 /* runtime_start's argument */               \
        "    call runtime_start\n"                                        /* never returns */                          \
        "    hlt\n"                                                       /* a trap, should it return */               \
        ".size _start, . - _start\n"                                                                                   \
        ".popsection\n")
