#pragma once

// The tool this launcher stands for, a C string. Each deliverable's build
// defines it (tool_name.cpp); it is never derived from the name the launcher
// was started under.
extern const char TOOL_NAME[];
