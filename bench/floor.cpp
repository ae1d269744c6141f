// The least a launcher can cost: one readlink of /proc/self/exe, one stat
// of the korrin beside it and one execve of it with the vector a launcher
// hands on. No C library, no allocation, no checks beyond the calls' own; it
// is built on the launchers' own start-up and nothing else of it. Not a
// launcher: it gives up without a word when anything fails.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>

namespace {

constexpr std::array<char, 7> KORRIN = {'/', 'k', 'o', 'r', 'r', 'i', 'n'};
// Enough for the benchmark's largest vector (1,000 arguments).
constexpr std::size_t MOST_ARGUMENTS = 4096;

// The path and the vector side by side, so that a short vector and its path
// share pages: only the pages used are touched.
struct Launch {
    std::array<char*, MOST_ARGUMENTS + 4> forwarded;
    std::array<char, 4096> path;
};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): see above.
Launch launch;

}  // namespace

// A failed check of the C++ library's own (a distribution's
// -D_GLIBCXX_ASSERTIONS): given up like any other failure.
// NOLINTBEGIN(cert-dcl58-cpp): the C++ library calls it by this name.
namespace std {
void __glibcxx_assert_fail(const char* /*file*/, int /*line*/, const char* /*function*/,
                           const char* /*condition*/) noexcept {
    _exit(126);
}
}  // namespace std
// NOLINTEND(cert-dcl58-cpp)

int main(int argc, char** argv) {
    auto& path = launch.path;
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - KORRIN.size() - 1);
    if (length <= 0 || argc < 1 || static_cast<std::size_t>(argc) > MOST_ARGUMENTS) return 126;
    std::size_t end = static_cast<std::size_t>(length);
    while (end > 0 && path[end - 1] != '/') --end;
    if (end == 0) return 126;
    for (std::size_t i = 0; i < KORRIN.size(); ++i) path[end - 1 + i] = KORRIN[i];
    path[end - 1 + KORRIN.size()] = '\0';

    struct statx status {};
    if (statx(AT_FDCWD, path.data(), 0, STATX_BASIC_STATS, &status) != 0) return 126;

    // The vector ends where the path begins, so that a short one shares its page.
    auto& forwarded = launch.forwarded;
    const std::size_t first = forwarded.size() - static_cast<std::size_t>(argc) - 3;
    forwarded[first] = path.data();
    forwarded[first + 1] = const_cast<char*>("__multicall");
    forwarded[first + 2] = const_cast<char*>("drelby");
    for (int i = 1; i <= argc; ++i) forwarded[first + static_cast<std::size_t>(i) + 2] = argv[i];
    execv(path.data(), &forwarded[first]);
    return 126;
}
