// Linked into the dynamically linked launcher that memcheck runs, in place of
// the C library's readlink: when MEMCHECK_READLINK_ERROR names an errno, the
// launcher's readlink of /proc/self/exe fails with it, and "fired" is
// written to the file MEMCHECK_FAULT_REPORT names, so that a case knows its
// fault was met. A seccomp filter cannot do this under every valgrind: since
// 3.27 valgrind answers that readlink itself, and the kernel never sees it.
// (Preloading it would not do either: valgrind's own first stage would load
// it too, and cannot where the launcher is a 32-bit program.)
//
// No C library header declares readlink here: with _FORTIFY_SOURCE they
// would define an inline readlink of their own beside this one. The call
// goes to the kernel directly for every other path, and nothing allocates,
// so memcheck's count of the launcher's heap is the launcher's alone.

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" {
long syscall(long number, ...);
ssize_t readlink(const char* path, char* buffer, std::size_t size);
ssize_t __readlink_chk(const char* path, char* buffer, std::size_t size, std::size_t buffer_size);
}

namespace {

void report_fired() {
    const char* report = std::getenv("MEMCHECK_FAULT_REPORT");
    if (report == nullptr) return;
    const long fd = syscall(SYS_openat, AT_FDCWD, report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    syscall(SYS_write, fd, "fired\n", 6);
    syscall(SYS_close, fd);
}

}  // namespace

extern "C" ssize_t readlink(const char* path, char* buffer, std::size_t size) {
    const char* error = std::getenv("MEMCHECK_READLINK_ERROR");
    if (error != nullptr && std::strcmp(path, "/proc/self/exe") == 0) {
        report_fired();
        errno = std::atoi(error);
        return -1;
    }
    return syscall(SYS_readlinkat, AT_FDCWD, path, buffer, size);
}

// What a fortified build calls where it knows the buffer's size.
extern "C" ssize_t __readlink_chk(const char* path, char* buffer, std::size_t size, std::size_t /*buffer_size*/) {
    return readlink(path, buffer, size);
}
