// Launches that need a private mount namespace: without /proc the own path
// cannot be read at all, and a launcher in the root directory of a chroot
// looks for /korrin. They need root (CAP_SYS_ADMIN) and skip elsewhere; they
// also run inside a chroot whose root is a plain directory.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "checks.h"
#include "private_mounts.h"

namespace e2e {
namespace {

std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

class MountNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!can_unshare_mounts(&why)) GTEST_SKIP() << why;
    }
};

TEST_F(MountNamespace, WithoutProcTheOwnPathCannotBeRead) {
    if (E2E_LAUNCHER_SANITIZED) GTEST_SKIP() << "the sanitizer runtime needs /proc and prints warnings without it";
    for (const Tool* tool : both_tools()) {
        SCOPED_TRACE(tool->name);
        TempDir dir;
        Launch launch = launch_of(install(dir / "bin", *tool));
        launch.before_exec = [] {
            std::string error = enter_private_mounts();
            if (error.empty() && mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
                error = sys_error("mount tmpfs over /proc");
            return error;
        };
        expect_failure(run(launch), "current_exe failed: no /proc/self/exe available. Is /proc mounted?");
    }
}

TEST_F(MountNamespace, InstalledInTheRootDirectoryUsesSlashKorrin) {
    if (!E2E_LAUNCHER_STATIC) GTEST_SKIP() << "the launcher is linked dynamically and a bare root holds no libraries";
    for (const Tool* tool : both_tools()) {
        SCOPED_TRACE(tool->name);
        TempDir dir;
        const std::string root = dir / "root";
        const std::string launcher = "/" + tool->name;
        install(root, *tool);
        make_dir(root + "/proc");
        Launch launch = launch_of(launcher, {"x", ""});
        launch.report = root + "/report";
        launch.report_env = "/report";
        launch.before_exec = [root] {
            std::string error = enter_private_mounts();
            if (!error.empty()) return error;
            if (mount("proc", (root + "/proc").c_str(), "proc", 0, nullptr) != 0) return sys_error("mount proc");
            if (chroot(root.c_str()) != 0) return sys_error("chroot");
            if (chdir("/") != 0) return sys_error("chdir /");
            return std::string{};
        };
        expect_korrin(run(launch), korrin_argv("/korrin", *tool, {"x", ""}));
    }
}

}  // namespace
}  // namespace e2e
