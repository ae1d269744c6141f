#pragma once

// The arguments handed to korrin: copied whole, as bytes, never interpreted.

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view MULTICALL_MARKER = "__multicall";

// argv[1] to argv[argc - 1], stopping early at a null entry. argv[0] is
// dropped; an empty vector (argc == 0) yields no arguments.
std::vector<std::string> collect_arguments(int argc, const char* const* argv);

// MULTICALL_MARKER, TOOL_NAME, then the collected arguments in order.
std::vector<std::string> build_argument_vector(std::vector<std::string> collected);

// Strings handed to execv end at their first NUL, so one inside would
// silently cut the string short.
bool contains_nul(std::string_view bytes);
