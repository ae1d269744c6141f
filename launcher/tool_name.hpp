#pragma once

#include <string_view>

// The tool this launcher stands for. Each deliverable's build defines it
// (tool_name.cpp); it is never derived from the name the launcher was
// started under.
extern const std::string_view TOOL_NAME;
