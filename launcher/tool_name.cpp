#include "tool_name.hpp"

#ifndef LAUNCHER_TOOL_NAME
#error "LAUNCHER_TOOL_NAME must be defined by the build"
#endif

constexpr std::string_view TOOL_NAME = LAUNCHER_TOOL_NAME;
