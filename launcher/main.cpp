// drelby and oskin: start the korrin beside this executable as the tool this
// launcher stands for, handing on every argument unchanged.

#include <new>

#include "error_output.hpp"
#include "launch.hpp"
#include "launch_error.hpp"
#include "launch_stack.hpp"
#include "process_start.hpp"

int main(int argc, char* argv[]) {
    // Descriptors 0-2 may still be closed, so this ends silently too.
    if (!reserve_launch_stack()) return EXIT_LAUNCH_FAILED;
    // Running out of memory ends the process with 127; until descriptors 0-2
    // are known to be valid it must not write even that line.
    std::set_new_handler(exit_quietly_out_of_memory);
    if (!repair_standard_descriptors()) return EXIT_LAUNCH_FAILED;
    std::set_new_handler(exit_reporting_out_of_memory);
    ignore_sigpipe();

    // launch returns only if korrin could not be started.
    const LaunchError error = launch(argc, argv);
    write_error_line(error.message);
    return EXIT_LAUNCH_FAILED;
}
