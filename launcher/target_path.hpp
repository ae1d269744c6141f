#pragma once

// The lexical part of finding korrin: the directory of the launcher's own
// path and the candidate beside it. Nothing here touches the file system.

#include <expected>
#include <string>
#include <string_view>

#include "launch_error.hpp"

inline constexpr std::string_view TARGET_FILE_NAME = "korrin";

// `path` without its last component. Repeated slashes count as one, a
// trailing slash is ignored and "." components after the first are skipped;
// what is left inside the directory stays as written. "/drelby" gives "/",
// "drelby" the empty directory; a path with no last component at all ("",
// "/", "//") is an error.
std::expected<std::string_view, LaunchError> directory_part(std::string_view path);

// `directory` joined with TARGET_FILE_NAME; the empty directory gives the
// bare name.
std::string candidate_path(std::string_view directory);
