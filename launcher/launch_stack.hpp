#pragma once

// Makes sure that the stack the whole launch needs is there before it
// allocates anything. The kernel maps the initial stack only as far as the
// arguments reach and grows it as frames go deeper, taking address space
// for it; once an allocation has taken the last of that, a stack that
// cannot grow ends the process with SIGSEGV instead of a failed
// allocation. False when the stack cannot have the room: the launch cannot
// run then.
bool reserve_launch_stack();
