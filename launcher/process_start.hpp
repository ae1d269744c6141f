#pragma once

#include <expected>

#include "launch_error.hpp"

// Opens every closed descriptor among 0 to 2 on /dev/null, so that neither
// the launcher's own message nor anything korrin opens lands on a standard
// descriptor by accident. The error is never printed, so it carries no
// text: until this has succeeded, writing to 0-2 could reach an unrelated
// file.
std::expected<void, LaunchError> repair_standard_descriptors();

// An ignored SIGPIPE survives execv, so korrin starts with it too.
void ignore_sigpipe();
