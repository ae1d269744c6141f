#pragma once

// The launcher's runtime: the checking variants of its calls, which a C
// library's headers put in place of the plain ones under _FORTIFY_SOURCE
// when the compiler knows a buffer's size but cannot prove the call fits
// (glibc 2.40 and later give clang such wrappers; GCC folds the checks it
// can prove). Declared as glibc declares them, where its headers do only
// under _FORTIFY_SOURCE; `room` is the size of the buffer the call writes.

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

extern "C" {
int __poll_chk(struct pollfd* descriptors, nfds_t count, int timeout, std::size_t room);
int __open_2(const char* path, int flags);
ssize_t __readlink_chk(const char* path, char* buffer, std::size_t size, std::size_t room) noexcept;
}
