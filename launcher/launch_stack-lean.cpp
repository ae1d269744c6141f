// The launch's stack on the lean runtime: there by construction. The
// entry point keeps the kernel's stack only when the launch's frames fit
// into the page the kernel mapped, and otherwise moves to a stack in the
// image's zero-filled data, which execve mapped (runtime.hpp): there is
// nothing left to reserve, and no page to touch.

#include "launch_stack.hpp"

bool reserve_launch_stack() { return true; }
