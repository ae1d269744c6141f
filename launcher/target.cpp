#include "target.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "messages.hpp"
#include "target_path.hpp"

namespace {

// The link text of /proc/self/exe, which the kernel keeps as the absolute
// path of the executable with every symbolic link resolved. readlink does
// not say when it cut the text short, so a full buffer is read again in one
// twice the size. The buffer is not cleared first: readlink fills what it
// returns, and the rest is cut off.
std::expected<std::string, LaunchError> read_own_executable_path() {
    std::string path;
    int error = 0;
    for (std::size_t size = 256;; size *= 2) {
        path.resize_and_overwrite(size, [&error](char* buffer, std::size_t room) -> std::size_t {
            ssize_t length = 0;
            do length = readlink("/proc/self/exe", buffer, room);
            while (length < 0 && errno == EINTR);
            error = length < 0 ? errno : 0;
            return length < 0 ? 0 : static_cast<std::size_t>(length);
        });
        if (error != 0) return std::unexpected(current_exe_failed(error));
        if (path.size() < size) return path;
    }
}

int status_of(const char* path) {
    struct statx status {};
    int result = 0;
    do result = statx(AT_FDCWD, path, 0, STATX_BASIC_STATS, &status);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// A seccomp filter that does not know statx (or lists only the calls it
// allows) refuses it with EPERM, which a file can answer too. A statx of
// the empty path tells the two apart: a kernel that runs it fails it with
// ENOENT, a filter refuses it again.
bool statx_refused() {
    const int probe = status_of("");
    return probe == EPERM || probe == ENOSYS;
}

// Any failure, a dangling link or an unsearchable directory included, just
// means "not there". Type and permission are left for execv to judge. Where
// statx cannot be asked (a kernel before 4.11 has none, a filter may refuse
// it), access asks whether the file is there, through the one system call
// that every kernel and every filter knows: the C library's stat is no way
// out, as on loong64 (and on 32-bit processors) it is itself a statx.
// access looks the path up as the real user, who is the effective one: a
// launcher is never set-user-ID.
bool exists(const std::string& path) {
    const int error = status_of(path.c_str());
    if (error != ENOSYS && (error != EPERM || !statx_refused())) return error == 0;
    int result = 0;
    do result = access(path.c_str(), F_OK);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

std::expected<std::string, LaunchError> locate_target() {
    const auto own_path = read_own_executable_path();
    if (!own_path) return std::unexpected(own_path.error());

    const auto directory = directory_part(*own_path);
    if (!directory) return std::unexpected(directory.error());

    std::string candidate = candidate_path(*directory);
    if (exists(candidate)) return candidate;
    return std::string{TARGET_FILE_NAME};
}
