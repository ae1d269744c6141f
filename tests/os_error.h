// The launcher's text for a system error: the C library's description, then
// the error's number. Tests give the number by its name: the numbers differ
// between architectures (ENAMETOOLONG is 36 on most and 78 on MIPS, where 36
// is EIDRM).
#pragma once

#include <string>

namespace tests {

inline std::string os_error(const char* description, int code) {
    return std::string(description) + " (os error " + std::to_string(code) + ")";
}

}  // namespace tests
