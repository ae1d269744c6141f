#pragma once

// The launcher's runtime: the processor's part of it, chosen here. Each
// architecture file holds the program's entry point (_start, which hands the
// initial stack to runtime_start) and system_call(); nothing else in the
// runtime knows the processor.

#if defined(__x86_64__)
#include "arch_x86_64.hpp"
#elif defined(__aarch64__)
#include "arch_aarch64.hpp"
#elif defined(__riscv) && __riscv_xlen == 64
#include "arch_riscv64.hpp"
#elif defined(__i386__)
#include "arch_i386.hpp"
#elif defined(__s390x__)
#include "arch_s390x.hpp"
#elif defined(__arm__) && __ARM_ARCH >= 5 && defined(__ARM_EABI__) && defined(__ARMEL__)
// ARMv5TE (armel) and later (armhf): the EABI's system calls, and a bl that
// reaches Thumb code too.
#include "arch_arm.hpp"
#elif defined(__powerpc64__) && defined(_CALL_ELF) && _CALL_ELF == 2
// ELFv2 only (ppc64el): ELFv1's entry point is a function descriptor.
#include "arch_ppc64.hpp"
#elif defined(__mips__) && _MIPS_SIM == _ABI64 && defined(__MIPSEL__)
#include "arch_mips64.hpp"
#elif defined(__loongarch__) && __loongarch_grlen == 64
#include "arch_loongarch64.hpp"
#else
#error "the launcher's runtime has no entry point for this processor; build with LAUNCHER_RUNTIME=glibc"
#endif
