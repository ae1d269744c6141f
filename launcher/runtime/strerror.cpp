// The launcher's runtime: the C library's XSI strerror_r, under the name the
// C library exports it by, answered from the build's table of the C
// library's own texts. Nothing else of the C library's locale or message
// machinery exists here.

#include <cstddef>

#include "error_descriptions.hpp"
#include "xsi_strerror.hpp"

extern "C" int __xpg_strerror_r(int code, char* buffer, std::size_t size) noexcept {
    return runtime::describe_error(code, buffer, size);
}
