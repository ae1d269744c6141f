#pragma once

// The tool this launcher stands for, a C string. Each deliverable's build
// defines it (tool_name.cpp); it is never derived from the name the launcher
// was started under.
// NOLINTNEXTLINE(modernize-avoid-c-arrays): a C string, handed to execv as it is.
extern const char TOOL_NAME[];
