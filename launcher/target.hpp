#pragma once

#include <expected>
#include <string>

#include "launch_error.hpp"

// The korrin beside the launcher's own executable when its status can be
// read (symbolic links followed), else the bare name, which execv resolves
// against the working directory.
std::expected<std::string, LaunchError> locate_target();
