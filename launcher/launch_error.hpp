#pragma once

#include <string>

// The one failure value of the launch sequence: the text of the line the
// entry point prints, without its trailing newline.
struct LaunchError {
    std::string message;
};

// The only exit status a launcher process produces itself.
inline constexpr int EXIT_LAUNCH_FAILED = 127;
