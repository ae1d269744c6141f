#include "tool_name.hpp"

// Written by the build for each launcher, into a directory of its own: it
// defines LAUNCHER_TOOL_NAME as the tool's name, a string literal.
#include "tool_name_literal.hpp"

#ifndef LAUNCHER_TOOL_NAME
#error "LAUNCHER_TOOL_NAME must be defined by the build"
#endif

// An array rather than a pointer: the bytes themselves are the constant, so
// nothing needs relocating when the program is loaded.
// NOLINTNEXTLINE(modernize-avoid-c-arrays): see tool_name.hpp.
constexpr char TOOL_NAME[] = LAUNCHER_TOOL_NAME;
