#pragma once

#include <string_view>
#include <vector>

#include "argument_vector.hpp"
#include "launch_error.hpp"

// The whole launch sequence. Returns only on failure: success replaces the
// process image with korrin.
LaunchError launch(int argc, const char* const* argv);

// Replaces the process image with `path`, its argument vector being `path`
// itself followed by `arguments`. Returns only on failure.
LaunchError exec_target(std::string_view path, const std::vector<ExecArgument>& arguments);
