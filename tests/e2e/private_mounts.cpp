#include "private_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace e2e {
namespace {

std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

bool same_file(const char* a, const char* b) {
    struct stat first{}, second{};
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Inside a chroot whose root is a plain directory: makes every mount of the
// namespace private from the namespace's real root, which "/" does not name
// here. The working directory climbs there after the root has been moved
// below it (so that ".." no longer stops at the chroot's root), and the
// root is then put back where it was.
std::string make_private_from_the_real_root() {
    const int old_root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (old_root < 0) return sys_error("open /");
    std::string error;
    if (chroot("/proc") != 0) {
        error = sys_error("chroot /proc");
    } else if (fchdir(old_root) != 0) {
        error = sys_error("fchdir to the old root");
    } else {
        for (int step = 0; step < PATH_MAX && !same_file(".", ".."); ++step)
            if (chdir("..") != 0) break;
        if (!same_file(".", ".."))
            error = "the real root cannot be reached";
        else if (mount(nullptr, ".", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            error = sys_error("make the real root private");
    }
    if (fchdir(old_root) != 0 || chroot(".") != 0) error = sys_error("back into the chroot");
    close(old_root);
    return error;
}

}  // namespace

std::string enter_private_mounts() {
    // Each mount of the new namespace starts as a peer of the one it was
    // copied from, so a mount made there would also appear outside (on a
    // host whose mounts are shared, as systemd makes them). Making every mount
    // private from the namespace's root mount down stops that. Where "/" is
    // a plain directory (a chroot) it names no mount and cannot be made
    // private, and mounting anything below it would leak: the namespace's
    // real root is made private instead.
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return sys_error("getcwd");
    if (unshare(CLONE_NEWNS) != 0) return sys_error("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        if (errno != EINVAL) return sys_error("make / private");
        const std::string error = make_private_from_the_real_root();
        if (!error.empty()) return "\"/\" is not a mount point (a chroot?): " + error;
    }
    if (chdir(here) != 0) return sys_error(std::string("chdir back to ") + here);
    return {};
}

}  // namespace e2e
