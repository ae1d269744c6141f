#pragma once

// The launcher's runtime on 64-bit little-endian POWER (ppc64el, the ELFv2
// ABI): the entry point and the system-call instruction. Only these two
// belong here; everything above them is the same on every processor. It
// defines RELATIVE_RELOCATION, runtime::system_call() and
// RUNTIME_ENTRY_POINT.
//
// What the processor's ABI asks of them:
// - system call: the number in r0, up to six arguments in r3 to r8, the
//   instruction sc; the result in r3, and on failure the condition
//   register's summary-overflow bit (cr0.SO) set and r3 the positive errno.
//   The kernel may change r0, r4 to r12, cr0, ctr and xer.
// - entry: the kernel leaves r1 at argc, 16-byte aligned, and no TOC
//   pointer in r2. Compiled code reaches its data relative to the TOC
//   pointer r2 (.TOC., the linker's choice of address near .got), which
//   every function entered at its local entry point takes as given: the
//   entry sets it from its own address, read with bcl, so that no
//   relocation is needed before start-up has applied them. A callee stores
//   its return address in its caller's frame (16(r1)), so the entry makes
//   a minimal frame of its own (32 bytes: back chain, CR, LR and TOC save
//   words) whose back chain, zero, ends the chain of frames.
// - thread pointer: r13, which start-up never sets.
//
// Defines RELATIVE_RELOCATION, system_call() and RUNTIME_ENTRY_POINT.

#include <elf.h>

#include "runtime.hpp"

namespace runtime {

// The only relocation start-up applies: base address plus addend, as RELA
// entries (.got's and .toc's words among them).
inline constexpr unsigned RELATIVE_RELOCATION = R_PPC64_RELATIVE;

// The number in r0, up to six arguments in r3 to r8; the result in r3,
// which the kernel makes positive and marks with cr0.SO on failure: turned
// into -errno here, as every other processor's system_call returns it.
inline long system_call(long number, long arg1 = 0, long arg2 = 0, long arg3 = 0, long arg4 = 0, long arg5 = 0,
                        long arg6 = 0) {
    register long r0_number asm("r0") = number;  // NOLINT(misc-const-correctness): the kernel may change it
    register long r3_result asm("r3") = arg1;    // NOLINT(misc-const-correctness): the asm writes it
    register long r4 asm("r4") = arg2;           // NOLINT(misc-const-correctness): the kernel may change it
    register long r5 asm("r5") = arg3;           // NOLINT(misc-const-correctness): the kernel may change it
    register long r6 asm("r6") = arg4;           // NOLINT(misc-const-correctness): the kernel may change it
    register long r7 asm("r7") = arg5;           // NOLINT(misc-const-correctness): the kernel may change it
    register long r8 asm("r8") = arg6;           // NOLINT(misc-const-correctness): the kernel may change it
    asm volatile(
        "sc\n"
        "    bns+ 1f\n"
        "    neg %1, %1\n"
        "1:"
        : "+r"(r0_number), "+r"(r3_result), "+r"(r4), "+r"(r5), "+r"(r6), "+r"(r7), "+r"(r8)
        :
        : "r9", "r10", "r11", "r12", "cr0", "ctr", "xer", "memory");
    return r3_result;
}

}  // namespace runtime

// The kernel starts the program here with r1 at argc (argv, the environment
// and the auxiliary vector follow it). runtime_start gets that address, on
// the kernel's stack when the launch's frames fit into the page it starts
// in, else on the launcher's own (runtime.hpp). The bit tested assumes 4 KiB
// pages, the smallest a ppc64el kernel uses: at least 2 KiB into a 4 KiB
// block is as far into any larger page that holds it (Debian's kernels have
// 64 KiB ones). The launch's frames are larger here than on the other
// processors, about 1.7 KiB at the deepest, which still leaves room within
// RUNTIME_LAUNCH_DEPTH. The launcher's stack is reached relative to r2, as
// compiled code reaches its data, with no relocation. The only store is the
// frame's back chain, made by the same instruction that moves r1 down to it,
// so nothing is ever written below r1. The link register needs no clearing:
// bl sets it, and the zero back chain is what ends a walk of the frames. It
// never returns.
#define RUNTIME_ENTRY_POINT \
    asm(".pushsection .text\n"                                                                                     \
        ".global _start\n"                                                                                         \
        ".type _start, @function\n"                                                                                \
        "_start:\n"                                                                                                \
        /* the address of label 0 into the link register, and from there into r12 */                             \
        "    bcl 20, 31, 0f\n"                                                                                     \
        "0:  mflr 12\n"                                                                                            \
        /* r2 = .TOC., from its distance to label 0, which the linker knows */                                    \
        "    addis 2, 12, (.TOC. - 0b)@ha\n"                                                                       \
        "    addi 2, 2, (.TOC. - 0b)@l\n"                                                                          \
        /* runtime_start's argument: the initial stack, argc's address */                                         \
        "    mr 3, 1\n"                                                                                            \
        /* cr0.eq set when fewer than RUNTIME_LAUNCH_DEPTH bytes of the 4 KiB block lie below r1 */               \
        "    andi. 0, 1, 4096 - " RUNTIME_TEXT(RUNTIME_LAUNCH_DEPTH) "\n"                                          \
        /* enough room: stay on the kernel's stack */                                                              \
        "    bne 0, 1f\n"                                                                                          \
        /* too little: r1 = the top of the launcher's own stack, relative to r2 */                                \
        "    addis 1, 2, (" RUNTIME_STACK_TOP ")@toc@ha\n"                                                         \
        "    addi 1, 1, (" RUNTIME_STACK_TOP ")@toc@l\n"                                                           \
        /* the zero that becomes the back chain */                                                                 \
        "1:  li 0, 0\n"                                                                                            \
        /* r1 moves down 32 bytes and its new word 0 becomes 0, in one instruction */                             \
        "    stdu 0, -32(1)\n"                                                                                     \
        /* to runtime_start's local entry, which takes r2 as set */                                               \
        "    bl runtime_start\n"                                                                                   \
        /* where the linker would restore r2 after a call through a stub; there is none in one image */          \
        "    nop\n"                                                                                                \
        /* runtime_start never returns: stop if it did */                                                          \
        "    trap\n"                                                                                               \
        ".size _start, . - _start\n"                                                                               \
        ".popsection\n")
