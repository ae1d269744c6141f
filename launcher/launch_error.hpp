#pragma once

#include <string>

#include "runtime/exit_status.hpp"

// The one failure value of the launch sequence: the text of the line the
// entry point prints, without its trailing newline.
struct LaunchError {
    std::string message;
};
