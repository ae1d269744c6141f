#include "launch.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "messages.hpp"
#include "target.hpp"

LaunchError launch(int argc, const char* const* argv) {
    const std::vector<ExecArgument> collected = collect_arguments(argc, argv);

    auto target = locate_target();
    if (!target) return target.error();

    return exec_target(*target, build_argument_vector(collected));
}

LaunchError exec_target(std::string_view path, const std::vector<ExecArgument>& arguments) {
    if (contains_nul(path)) return path_contains_nul(path);
    const std::string exec_path{path};
    // korrin's argv[0] is a copy of its own, so nothing in the vector aliases
    // the path execv opens.
    std::string argument_zero{exec_path};

    // execv would cut an argument at an inner NUL, so such an argument is
    // refused. The launcher's own arguments are C strings and hold none.
    for (const ExecArgument& argument : arguments) {
        if (argument.contains_nul()) return argument_contains_nul();
    }

    // execv takes non-const pointers but writes through none of them.
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 2);
    pointers.push_back(argument_zero.data());
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): see above.
    for (const ExecArgument& argument : arguments) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);

    execv(exec_path.c_str(), pointers.data());
    const int code = errno;
    return exec_failed(path, code);
}
