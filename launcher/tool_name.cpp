#include "tool_name.hpp"

// Written by the build for each launcher, into a directory of its own: it
// defines LAUNCHER_TOOL_NAME as the tool's name, a string literal.
#include "tool_name_literal.hpp"

#ifndef LAUNCHER_TOOL_NAME
#error "LAUNCHER_TOOL_NAME must be defined by the build"
#endif

constexpr std::string_view TOOL_NAME = LAUNCHER_TOOL_NAME;
