// The launcher's runtime: the checking variants of its calls
// (checked_calls.hpp). Each refuses what the C library's refuses and then
// makes the plain call. A refused call means the code's idea of its memory
// is wrong, as a failed stack canary does: the process stops at once, with
// no line on standard error. Which of them a launcher reaches depends on
// the compiler and the _FORTIFY_SOURCE level; the linker drops the others.

#include "checked_calls.hpp"

#include <fcntl.h>
#include <unistd.h>

extern "C" {

int __poll_chk(struct pollfd* descriptors, nfds_t count, int timeout, std::size_t room) {
    if (room / sizeof *descriptors < count) __builtin_trap();
    return poll(descriptors, count, timeout);
}

// The wrapper calls this for an open with no mode: one that creates a file
// would create it with whatever the stack held as its mode.
int __open_2(const char* path, int flags) {
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) __builtin_trap();
    return open(path, flags);
}

ssize_t __readlink_chk(const char* path, char* buffer, std::size_t size, std::size_t room) noexcept {
    if (size > room) __builtin_trap();
    return readlink(path, buffer, size);
}

}  // extern "C"
