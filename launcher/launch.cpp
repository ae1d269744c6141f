#include "launch.hpp"

#include <unistd.h>

#include <cerrno>

#include "argument_vector.hpp"
#include "messages.hpp"
#include "target.hpp"

LaunchError launch(int argc, const char* const* argv) {
    std::vector<std::string> collected = collect_arguments(argc, argv);

    auto target = locate_target();
    if (!target) return target.error();

    return exec_target(*target, build_argument_vector(std::move(collected)));
}

LaunchError exec_target(std::string_view path, std::vector<std::string> arguments) {
    if (contains_nul(path)) return path_contains_nul(path);
    const std::string exec_path{path};
    // korrin's argv[0] is a copy of its own, so nothing in the vector aliases
    // the path execv opens.
    std::string argument_zero{exec_path};

    // The arguments are already NUL-terminated copies owned here; execv
    // would cut one at an inner NUL, so such an argument is refused.
    for (const std::string& argument : arguments) {
        if (contains_nul(argument)) return argument_contains_nul();
    }

    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 2);
    pointers.push_back(argument_zero.data());
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    execv(exec_path.c_str(), pointers.data());
    const int code = errno;
    return exec_failed(path, code);
}
