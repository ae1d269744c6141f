// The launcher's runtime: the launch's stack is reserved by construction.
// The entry point moves the stack pointer to a stack in the image's
// zero-filled data (runtime.hpp), which execve has mapped whole, so there is
// nothing left to reserve, and no page to touch.

#include "launch_stack.hpp"

bool reserve_launch_stack() { return true; }
