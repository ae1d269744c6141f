// The launcher's runtime: the C library's system-call functions that the
// launcher calls, each the one system call it names, with errno set on
// failure. Add nothing the launcher does not call.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>

#include "arch.hpp"
#include "runtime.hpp"

namespace {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): errno; one thread.
int error_number = 0;

long call(long number, long arg1 = 0, long arg2 = 0, long arg3 = 0, long arg4 = 0, long arg5 = 0) {
    return runtime::result_or_errno(runtime::system_call(number, arg1, arg2, arg3, arg4, arg5));
}

template <typename T>
long arg(T* pointer) {
    return reinterpret_cast<long>(pointer);
}

// The kernel's struct sigaction, which is not the C library's. The kernel
// reads every member. riscv64's has no restorer: its kernel reads the
// (empty) mask from `restorer` and writes the old mask there, and `mask`
// takes what an emulator that gives riscv64 a restorer writes.
// MIPS's keeps IRIX's order, the flags first, has no restorer, and its
// signal set has 128 bits, which the kernel insists on being told.
#if defined(__mips__)
struct KernelSigaction {
    unsigned int flags;  // cppcheck-suppress unusedStructMember
    sighandler_t handler;
    unsigned long mask[16 / sizeof(unsigned long)];
};
#else
struct KernelSigaction {
    sighandler_t handler;
    unsigned long flags;  // cppcheck-suppress unusedStructMember
    void (*restorer)();   // cppcheck-suppress unusedStructMember
    // The kernel's signal set: 64 bits, two words on a 32-bit processor.
    unsigned long mask[8 / sizeof(unsigned long)];
};
#endif

}  // namespace

long runtime::result_or_errno(long result) {
    // The kernel's errors are -4095 to -1; anything else is a result.
    if (result < 0 && result > -4096) {
        error_number = static_cast<int>(-result);
        return -1;
    }
    return result;
}

void runtime::exit_process(int status) {
    for (;;) runtime::system_call(SYS_exit_group, status);
}

extern "C" {

int* __errno_location() noexcept { return &error_number; }

int poll(struct pollfd* descriptors, nfds_t count, int timeout) {
#ifdef SYS_poll
    return static_cast<int>(call(SYS_poll, arg(descriptors), static_cast<long>(count), timeout));
#else
    timespec limit{timeout / 1000, (timeout % 1000) * 1000000L};
    return static_cast<int>(
        call(SYS_ppoll, arg(descriptors), static_cast<long>(count), timeout < 0 ? 0 : arg(&limit), 0, 8));
#endif
}

// Like every fcntl, it passes on one argument whatever the command; the
// launcher only asks F_GETFD, which reads none.
int fcntl(int descriptor, int command, ...) {
    va_list rest;
    va_start(rest, command);
    const long argument = va_arg(rest, long);
    va_end(rest);
    return static_cast<int>(call(SYS_fcntl, descriptor, command, argument));
}

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, mode_t);
        va_end(rest);
    }
    return static_cast<int>(call(SYS_openat, AT_FDCWD, arg(path), flags, static_cast<long>(mode)));
}

int dup(int descriptor) noexcept { return static_cast<int>(call(SYS_dup, descriptor)); }

sighandler_t signal(int number, sighandler_t handler) noexcept {
    KernelSigaction wanted{};
    wanted.handler = handler;
    wanted.flags = SA_RESTART;
    KernelSigaction previous{};
    if (call(SYS_rt_sigaction, number, arg(&wanted), arg(&previous), sizeof previous.mask) < 0) return SIG_ERR;
    return previous.handler;
}

ssize_t readlink(const char* path, char* buffer, size_t size) noexcept {
#ifdef SYS_readlink
    return call(SYS_readlink, arg(path), arg(buffer), static_cast<long>(size));
#else
    return call(SYS_readlinkat, AT_FDCWD, arg(path), arg(buffer), static_cast<long>(size));
#endif
}

int statx(int directory, const char* path, int flags, unsigned int mask, struct statx* status) noexcept {
    return static_cast<int>(call(SYS_statx, directory, arg(path), flags, static_cast<long>(mask), arg(status)));
}

// Only whether the file exists is ever asked of it (F_OK), where statx
// cannot be: every kernel has this call.
int access(const char* path, int mode) noexcept {
#ifdef SYS_access
    return static_cast<int>(call(SYS_access, arg(path), mode));
#else
    return static_cast<int>(call(SYS_faccessat, AT_FDCWD, arg(path), mode));
#endif
}

int execv(const char* path, char* const argv[]) noexcept {
    return static_cast<int>(call(SYS_execve, arg(path), arg(argv), arg(environ)));
}

ssize_t write(int descriptor, const void* bytes, size_t size) {
    return call(SYS_write, descriptor, arg(bytes), static_cast<long>(size));
}

void _exit(int status) { runtime::exit_process(status); }

}  // extern "C"
