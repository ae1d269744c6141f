#pragma once

// A broken property names itself on standard error and aborts, which both
// libFuzzer and the replay driver report as a failure with the input.

#include <cstdio>
#include <cstdlib>

inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}
