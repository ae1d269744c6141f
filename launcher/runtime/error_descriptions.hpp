#pragma once

// The launcher's runtime: the C library's descriptions of error codes, from
// the table the build wrote with the build machine's C library. Texts only:
// no locales, no formatting beyond "Unknown error N".

#include <cstddef>

namespace runtime {

// Writes the description of `code` into `buffer`, cut to `size` bytes with
// its NUL, as the XSI strerror_r does: 0 for a known code, EINVAL (and
// "Unknown error N") for another, ERANGE when the text was cut.
int describe_error(int code, char* buffer, std::size_t size);

}  // namespace runtime
