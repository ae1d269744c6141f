// A mount namespace of the calling process's own, in which nothing that it
// mounts reaches any other namespace: what the tests that hide /proc or
// mount it in a chroot of their own need, and what the package test needs to
// hide a program. Works where "/" is a plain directory (a chroot) too.
#pragma once

#include <string>

namespace e2e {

// Moves the calling process into a new mount namespace whose mounts are all
// private. Returns an empty string on success, otherwise why it could not.
// The working directory is kept by name.
std::string enter_private_mounts();

}  // namespace e2e
