#pragma once

// The launcher's runtime on mips64el: the entry point and the system-call
// instruction. Only these two belong here; everything above them is the same
// on every processor. It defines RELATIVE_RELOCATION, runtime::system_call()
// and RUNTIME_ENTRY_POINT. The processor's ABI as they use it (64-bit MIPS, n64,
// little-endian):
//   - system call: its number (5000 and up) in v0 ($2), up to six arguments
//     in a0 to a5 ($4 to $9), then "syscall";
//   - its result: v0, with a3 ($7) zero; on failure a3 is not zero and v0
//     holds the error as a positive number. The kernel clobbers at ($1),
//     v1 ($3), a6, a7 and t0 to t3 ($10 to $15), t8, t9 ($24, $25), hi and
//     lo;
//   - code is position-independent through the GOT: gp ($28) points into it,
//     and a function that uses it computes gp from t9 ($25), which holds the
//     function's own address when it is called;
//   - the stack pointer ($29) is 16-byte aligned at a call; ra ($31) is the
//     return address, s8 ($30) the frame pointer.
// No table of relative relocations covers the GOT: its local entries hold
// link-time addresses that the loader moves by the load address, as
// DT_MIPS_LOCAL_GOTNO says. The entry point does that itself, before any
// code reaches the GOT; the pointers in the image's data come as R_MIPS_REL32
// entries of a DT_REL table, which start-up applies with the others.
// Defined here: RELATIVE_RELOCATION, system_call() and RUNTIME_ENTRY_POINT.

#include <elf.h>

#include "runtime.hpp"

namespace runtime {

// The only relocation start-up applies: the load address added to the 64-bit
// word (R_MIPS_REL32, then R_MIPS_64), naming no symbol, as
// elf::relocation_type gives it.
inline constexpr unsigned RELATIVE_RELOCATION = R_MIPS_REL32 | R_MIPS_64 << 8;

// The number in v0, up to six arguments in a0 to a5; the result in v0, or
// -errno when a3 says it failed. The arguments' registers are marked written
// too: the kernel may return with other values in them (a3 always).
inline long system_call(long number, long arg1 = 0, long arg2 = 0, long arg3 = 0, long arg4 = 0, long arg5 = 0,
                        long arg6 = 0) {
    register long v0_result asm("$2") = number;  // NOLINT(misc-const-correctness): the asm writes it
    register long a0 asm("$4") = arg1;           // NOLINT(misc-const-correctness): the asm writes it
    register long a1 asm("$5") = arg2;           // NOLINT(misc-const-correctness): the asm writes it
    register long a2 asm("$6") = arg3;           // NOLINT(misc-const-correctness): the asm writes it
    register long a3_failed asm("$7") = arg4;    // NOLINT(misc-const-correctness): the asm writes it
    register long a4 asm("$8") = arg5;           // NOLINT(misc-const-correctness): the asm writes it
    register long a5 asm("$9") = arg6;           // NOLINT(misc-const-correctness): the asm writes it
    asm volatile("syscall"
                 : "+r"(v0_result), "+r"(a0), "+r"(a1), "+r"(a2), "+r"(a3_failed), "+r"(a4), "+r"(a5)
                 :
                 : "$1", "$3", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25", "hi", "lo", "memory");
    return a3_failed != 0 ? -v0_result : v0_result;
}

}  // namespace runtime

// The kernel starts the program here with the stack pointer at argc (argv,
// the environment and the auxiliary vector follow it), 16-byte aligned, and
// nothing else set up. Until the GOT is relocated, every address comes from
// where the code runs (bal) plus a distance the linker wrote into the
// instructions (%gp_rel, between a symbol and _gp), never from the GOT or a
// relocation. The GOT's first entry is reserved (the lazy resolver's), and
// so is its second (the module pointer) when the linker marks it so, as GNU
// ld and lld do: its top bit set (the C library's ELF_MIPS_GNU_GOT1_MASK),
// which the loader tests alike. The others, up to DT_MIPS_LOCAL_GOTNO, get
// the load address added, which is the ELF header's, as the image is linked
// at 0. The build checks that the GOT has no global entries (for symbols,
// DT_MIPS_GOTSYM to DT_MIPS_SYMTABNO), which this would not fill.
// runtime_start gets the stack's address, on the kernel's stack when the
// launch's frames fit into the page it starts in, else on the launcher's own
// (runtime.hpp), and is reached by a jump with t9 set as a call would set it
// and no return address, nor frame pointer, so that nothing walks past the
// first frame. It never returns. Nothing is stored but the GOT's entries.
// Written with the delay slots by hand (noreorder): the instruction after a
// branch runs before the branch takes effect.
#define RUNTIME_ENTRY_POINT \
    asm(".pushsection .text\n"                                                                          \
        ".global _start\n"                                                                              \
        ".type _start, @function\n"                                                                     \
        ".ent _start\n"                                                                                 \
        "_start:\n"                                                                                     \
        "    .set push\n"                                                                               \
        "    .set noreorder\n"                                                                          \
        "    .set nomacro\n"                                                                            \
        "    move $4, $29                            # a0: the kernel's stack\n"                        \
        "    bal 1f                                  # ra: the address of 1\n"                          \
        "    move $30, $0                            # (delay slot) no frame pointer\n"                 \
        "1:  lui $28, %hi(%neg(%gp_rel(1b)))         # gp: ra plus _gp - 1b\n"                          \
        "    daddiu $28, $28, %lo(%neg(%gp_rel(1b)))\n"                                                 \
        "    daddu $28, $28, $31\n"                                                                     \
        "    lui $5, %hi(%neg(%gp_rel(__ehdr_start))) # a1: the load address,\n"                        \
        "    daddiu $5, $5, %lo(%neg(%gp_rel(__ehdr_start))) #   gp minus (_gp -\n"                     \
        "    dsubu $5, $28, $5                       #   __ehdr_start)\n"                               \
        "    lui $6, %hi(%neg(%gp_rel(_DYNAMIC)))    # a2: the dynamic\n"                               \
        "    daddiu $6, $6, %lo(%neg(%gp_rel(_DYNAMIC))) #   section, likewise\n"                       \
        "    dsubu $6, $28, $6\n"                                                                       \
        "    ori $13, $0, 3                          # t1: DT_PLTGOT\n"                                 \
        "    lui $14, 0x7000                         # t2: DT_MIPS_LOCAL_GOTNO\n"                       \
        "    ori $14, $14, 0xa\n"                                                                       \
        "2:  ld $15, 0($6)                           # each entry: t3, its tag\n"                       \
        "    bne $15, $13, 3f                        # DT_PLTGOT?\n"                                    \
        "    ld $24, 8($6)                           # (delay slot) t8: its value\n"                    \
        "    daddu $12, $24, $5                      # t0: the GOT, loaded\n"                           \
        "3:  bne $15, $14, 4f                        # DT_MIPS_LOCAL_GOTNO?\n"                          \
        "    nop\n"                                                                                     \
        "    move $11, $24                           # a7: its local entries\n"                         \
        "4:  bnez $15, 2b                            # next, up to DT_NULL\n"                           \
        "    daddiu $6, $6, 16                       # (delay slot) a2: the next\n"                     \
        "    ld $15, 8($12)                          # t3: got[1], GNU's mark in\n"                     \
        "    dsrl $15, $15, 63                       #   its top bit: 1 if marked\n"                    \
        "    dsubu $11, $11, $15                     # a7: less one if marked\n"                        \
        "    dsll $15, $15, 3\n"                                                                        \
        "    daddu $12, $12, $15                     # t0: past got[1] if marked\n"                     \
        "5:  daddiu $11, $11, -1                     # each local entry after\n"                        \
        "    blez $11, 6f                            #   the reserved ones:\n"                          \
        "    daddiu $12, $12, 8                      # (delay slot) t0: the next\n"                     \
        "    ld $15, 0($12)                          #   its link-time address\n"                       \
        "    daddu $15, $15, $5                      #   plus the load address\n"                       \
        "    b 5b\n"                                                                                    \
        "    sd $15, 0($12)                          # (delay slot)\n"                                  \
        "6:  daddiu $8, $0, -16                      # sp: aligned down\n"                              \
        "    and $29, $4, $8                         #   to 16 bytes\n"                                 \
        "    andi $8, $29, 4096 - " RUNTIME_TEXT(RUNTIME_LAUNCH_DEPTH) " # the launch fits the page?\n" \
        "    bnez $8, 7f\n"                                                                             \
        "    lui $8, %hi(%neg(%gp_rel(" RUNTIME_STACK_TOP "))) # (delay slot) else sp:\n"               \
        "    daddiu $8, $8, %lo(%neg(%gp_rel(" RUNTIME_STACK_TOP "))) #   the launcher's own\n"         \
        "    dsubu $29, $28, $8                      #   stack's top\n"                                 \
        "7:  lui $25, %hi(%neg(%gp_rel(runtime_start))) # t9: runtime_start\n"                          \
        "    daddiu $25, $25, %lo(%neg(%gp_rel(runtime_start)))\n"                                      \
        "    dsubu $25, $28, $25\n"                                                                     \
        "    jr $25                                  # runtime_start(a0),\n"                            \
        "    move $31, $0                            # (delay slot) returning nowhere\n"                \
        "    teq $0, $0                              # a trap, never reached\n"                         \
        "    .set pop\n"                                                                                \
        ".end _start\n"                                                                                 \
        ".size _start, . - _start\n"                                                                    \
        ".popsection\n")
