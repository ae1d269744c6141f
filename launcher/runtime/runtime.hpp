#pragma once

// The launcher's runtime: what its files share. The runtime gives the
// launcher the few C functions it calls, each a thin wrapper of one system
// call or a short loop, and the start-up before main. It is not a C library
// and must not become one: a function goes in only when the launcher calls
// it, and the link fails loudly for any other.

namespace runtime {

// A system call's raw result, which is -errno on failure, as the C library
// reports it: -1 with errno set.
long result_or_errno(long result);

[[noreturn]] void exit_process(int status);

}  // namespace runtime
