#pragma once

// The XSI strerror_r, which always fills the buffer, under the name the C
// library exports it by: with _GNU_SOURCE (which g++ always defines)
// <cstring> declares the GNU strerror_r instead, which may return a static
// string and leave the buffer alone. glibc defines it for the glibc builds
// and for the build's table writer; the lean runtime defines it
// (strerror.cpp).

#include <cstddef>

// NOLINTNEXTLINE(bugprone-reserved-identifier): the C library's own name for it.
extern "C" int __xpg_strerror_r(int code, char* buffer, std::size_t size) noexcept;
