#pragma once

// Prints when and where the figures were taken: the date, the kernel and
// the processor, since absolute times only mean something together with them.
void print_machine();
