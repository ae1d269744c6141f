// Stand-in for korrin under load: writes its argument vector to standard
// output, each argument followed by its NUL, and exits with the status its
// last argument names ("status=N"), so that a client can check both of every
// launch without a file. Static, and as small as a C++ program gets, so that
// the launches, not the probe, make the load.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

int main(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        // NUL included.
        std::string_view argument{argv[i], std::char_traits<char>::length(argv[i]) + 1};
        while (!argument.empty()) {
            const ssize_t written = write(STDOUT_FILENO, argument.data(), argument.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return 2;
            argument.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    constexpr std::string_view prefix = "status=";
    const std::string_view last = argc > 0 ? argv[argc - 1] : "";
    if (!last.starts_with(prefix)) return 3;
    int status = 0;
    for (const char digit : last.substr(prefix.size())) status = status * 10 + (digit - '0');
    return status;
}
