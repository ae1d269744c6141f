// The system calls that the fault tests trap, as this architecture names
// them. The launcher asks for poll, readlink and open. Older architectures
// have system calls of the first two names, the newer ones (aarch64,
// riscv64) only their general forms: ppoll (a timeout of zero) and
// readlinkat (AT_FDCWD, so the buffer size moves from the third argument to
// the fourth); the C library, like the launcher's own runtime, makes the
// plain call where the kernel has it. Every other call the tests trap has
// the same name everywhere.
#pragma once

#include <linux/audit.h>
#include <sys/syscall.h>

namespace e2e::calls {

// The architecture a seccomp filter sees its calls come from.
#if defined(__x86_64__) && defined(__LP64__)
inline constexpr unsigned audit_arch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
inline constexpr unsigned audit_arch = AUDIT_ARCH_I386;
#elif defined(__aarch64__) && defined(__AARCH64EL__)
inline constexpr unsigned audit_arch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__) && defined(__ARMEL__)
inline constexpr unsigned audit_arch = AUDIT_ARCH_ARM;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline constexpr unsigned audit_arch = AUDIT_ARCH_PPC64LE;
#elif defined(__s390x__)
inline constexpr unsigned audit_arch = AUDIT_ARCH_S390X;
#elif defined(__mips__) && _MIPS_SIM == _ABI64 && defined(__MIPSEL__)
inline constexpr unsigned audit_arch = AUDIT_ARCH_MIPSEL64;
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr unsigned audit_arch = AUDIT_ARCH_RISCV64;
#elif defined(__loongarch__) && __loongarch_grlen == 64
inline constexpr unsigned audit_arch = AUDIT_ARCH_LOONGARCH64;
#else
#error "the fault tests know no audit architecture for this processor"
#endif

#ifdef SYS_poll
inline constexpr int poll = SYS_poll;
#else
inline constexpr int poll = SYS_ppoll;
#endif
#ifdef SYS_readlink
inline constexpr int readlink = SYS_readlink;
inline constexpr int readlink_size_argument = 2;
#else
inline constexpr int readlink = SYS_readlinkat;
inline constexpr int readlink_size_argument = 3;
#endif

// The C library opens with openat everywhere.
inline constexpr int open = SYS_openat;
inline constexpr int statx = SYS_statx;
inline constexpr int execve = SYS_execve;
inline constexpr int dup = SYS_dup;
inline constexpr int write = SYS_write;

}  // namespace e2e::calls
