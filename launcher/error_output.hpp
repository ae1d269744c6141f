#pragma once

#include <string_view>

// Writes `message` and a newline straight to descriptor 2. A descriptor 2
// open for reading only (EBADF) swallows the line silently; any other write
// error drops the rest of it. Needs no memory.
void write_error_line(std::string_view message) noexcept;

// new-handlers: allocation failure ends the process with EXIT_LAUNCH_FAILED
// instead of throwing. The quiet one serves while descriptors 0-2 may still
// be closed, so nothing can be written to whatever file takes their place.
[[noreturn]] void exit_quietly_out_of_memory();
[[noreturn]] void exit_reporting_out_of_memory();

// Ends the launch after a request the launcher never makes (see
// no_exceptions.cpp), naming what refused it.
[[noreturn]] void exit_reporting_internal_error(const char* what);
