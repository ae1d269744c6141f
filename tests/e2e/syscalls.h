// The system calls that the fault tests trap, as this architecture names
// them. The launcher asks for poll, readlink and open; x86-64 has system
// calls of those names, aarch64 only their general forms: ppoll (a timeout
// of zero), readlinkat (AT_FDCWD, so the buffer size moves from the third
// argument to the fourth) and openat. Every other call the tests trap has
// the same name on both.
#pragma once

#include <linux/audit.h>
#include <sys/syscall.h>

namespace e2e::calls {

#if defined(__x86_64__)
inline constexpr unsigned audit_arch = AUDIT_ARCH_X86_64;
inline constexpr int poll = SYS_poll;
inline constexpr int readlink = SYS_readlink;
inline constexpr int readlink_size_argument = 2;
#elif defined(__aarch64__)
inline constexpr unsigned audit_arch = AUDIT_ARCH_AARCH64;
inline constexpr int poll = SYS_ppoll;
inline constexpr int readlink = SYS_readlinkat;
inline constexpr int readlink_size_argument = 3;
#else
#error "the fault tests know the system calls of x86-64 and aarch64 only"
#endif

// The C library opens with openat on both.
inline constexpr int open = SYS_openat;
inline constexpr int statx = SYS_statx;
inline constexpr int execve = SYS_execve;
inline constexpr int dup = SYS_dup;
inline constexpr int write = SYS_write;

}  // namespace e2e::calls
