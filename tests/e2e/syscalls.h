// The system calls that the fault tests trap, as this architecture names
// them. The launcher asks for poll, readlink and open. Older architectures
// have system calls of the first two names, the newer ones (aarch64,
// riscv64, loongarch64) only their general forms: ppoll (a timeout of zero) and
// readlinkat (AT_FDCWD, so the buffer size moves from the third argument to
// the fourth); the C library, like the launcher's own runtime, makes the
// plain call where the kernel has it. Every other call the tests trap has
// the same name everywhere.
#pragma once

#include <sys/syscall.h>

namespace e2e::calls {

// The architecture a seccomp filter sees its calls come from, from the
// build's row of cmake/architectures.txt (tests/e2e/CMakeLists.txt).
#ifdef E2E_AUDIT_ARCH
inline constexpr unsigned audit_arch = E2E_AUDIT_ARCH;
#else
#error "the fault tests know no audit architecture for this processor: it has no row in cmake/architectures.txt"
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
