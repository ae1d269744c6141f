// Runs the launch sequence's failures that no command line can set off, with
// the launcher's own functions, and ends each like the entry point does: the
// message on standard error, status 127. Built without gtest, whose
// singletons stay reachable at exit and would hide what memcheck looks for.
//
//   memcheck_driver no_directory | nul_in_path | nul_in_argument | memory_exhausted

#include <algorithm>
#include <climits>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "argument_vector.hpp"
#include "error_output.hpp"
#include "launch.hpp"
#include "launch_error.hpp"
#include "target_path.hpp"

namespace {

using namespace std::string_literals;

// locate_target after /proc/self/exe gave `own_path`, which the kernel never
// does for a path without a last component.
LaunchError locate_from(std::string own_path) {
    const auto directory = directory_part(own_path);
    if (!directory) return directory.error();
    return LaunchError{"unexpected candidate " + candidate_path(*directory)};
}

// The rest of the sequence, handed a located path and arguments that hold
// NUL bytes.
LaunchError exec_with(const std::string& path, const std::vector<std::string>& bytes) {
    std::vector<ExecArgument> collected;
    for (const std::string& argument : bytes) collected.push_back(ExecArgument::from_bytes(argument));
    return exec_target(path, build_argument_vector(collected));
}

// The first allocation of the sequence is the room for the collected
// arguments; an argument count the heap cannot hold makes it fail, and the
// new-handler ends the process. The count is the most a vector can hold
// where that is less than INT_MAX (on a 32-bit machine): a larger one
// would fail as a length error, before any allocation.
LaunchError collect_too_many(const char* const* argv) {
    const int too_many = static_cast<int>(std::min<std::size_t>(INT_MAX, std::vector<ExecArgument>().max_size()));
    const std::vector<ExecArgument> collected = collect_arguments(too_many, argv);
    return LaunchError{"collected " + std::to_string(collected.size()) + " arguments"};
}

LaunchError run(std::string_view name, const char* const* argv) {
    if (name == "no_directory") return locate_from("/");
    if (name == "nul_in_path") return exec_with("/opt/kor\0rin\xFF"s, {"a", "b\0c"s});
    if (name == "nul_in_argument") return exec_with(candidate_path("/nonexistent"), {"ok", "", "x\0y"s});
    if (name == "memory_exhausted") return collect_too_many(argv);
    return LaunchError{"unknown case " + std::string{name}};
}

}  // namespace

int main(int argc, char* argv[]) {
    std::set_new_handler(exit_reporting_out_of_memory);
    if (argc < 2) {
        write_error_line("usage: memcheck_driver CASE");
        return 2;
    }
    const LaunchError error = run(argv[1], argv);
    write_error_line(error.message);
    return EXIT_LAUNCH_FAILED;
}
