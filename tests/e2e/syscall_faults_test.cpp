// System calls of the launch that fail in ways an ordinary setup cannot
// arrange: a seccomp filter, installed just before the launcher is
// executed, makes one system call fail with a chosen errno. Each row shows
// the launcher taking the path it is meant to take for that failure.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "checks.h"

namespace e2e {
namespace {

// Makes every later call of `number` fail with `error`, in this process
// and in whatever it executes.
std::string deny(int number, int error) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return "PR_SET_NO_NEW_PRIVS failed";
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) return "seccomp filter refused";
    return "";
}

enum class Expect { korrin_runs, silent_failure, line };

struct FaultCase {
    const char* name;
    int syscall_number;
    int error;
    std::array<FdSetup, 3> fds;
    Expect expect;
    std::string line;          // for Expect::line
    bool needs_static = false;  // a dynamic loader or sanitizer runtime needs the call itself
};

constexpr std::array<FdSetup, 3> all_open{FdSetup::empty_pipe, FdSetup::capture, FdSetup::capture};
constexpr std::array<FdSetup, 3> fd1_closed{FdSetup::empty_pipe, FdSetup::closed, FdSetup::capture};
constexpr std::array<FdSetup, 3> fd0_fd2_closed{FdSetup::closed, FdSetup::capture, FdSetup::closed};
constexpr std::array<FdSetup, 3> fd2_closed{FdSetup::empty_pipe, FdSetup::capture, FdSetup::closed};

const FaultCase fault_cases[] = {
    // poll cannot be used for want of memory: fcntl tells the closed ones.
    {"poll_enomem_falls_back_to_fcntl", SYS_poll, ENOMEM, fd1_closed, Expect::korrin_runs, ""},
    {"poll_eagain_falls_back_to_fcntl", SYS_poll, EAGAIN, fd0_fd2_closed, Expect::korrin_runs, ""},
    // Any other poll failure leaves the descriptors unknown: nothing may be
    // written to them.
    {"poll_other_error_exits_silently", SYS_poll, EPERM, all_open, Expect::silent_failure, ""},
    {"open_of_dev_null_fails", SYS_openat, EACCES, fd2_closed, Expect::silent_failure, "", true},
    // Without statx the plain stat still finds the korrin beside.
    {"no_statx_uses_stat", SYS_statx, ENOSYS, all_open, Expect::korrin_runs, ""},
    {"own_path_unreadable", SYS_readlink, EACCES, all_open, Expect::line,
     "current_exe failed: Permission denied (os error 13)", true},
    {"proc_self_exe_missing", SYS_readlink, ENOENT, all_open, Expect::line,
     "current_exe failed: no /proc/self/exe available. Is /proc mounted?", true},
};

class SyscallFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SyscallFault, TakesItsPath) {
    const FaultCase& c = GetParam();
    if (c.needs_static && (!E2E_LAUNCHER_STATIC || E2E_LAUNCHER_SANITIZED))
        GTEST_SKIP() << "the dynamic loader or sanitizer runtime makes this call itself";
    TempDir dir;
    Launch launch = launch_of(install(dir / "bin", drelby()), {"a"});
    launch.fds = c.fds;
    launch.before_exec = [&c] { return deny(c.syscall_number, c.error); };
    Outcome outcome = run(launch);
    if (outcome.setup_error.find("seccomp") != std::string::npos)
        GTEST_SKIP() << "this kernel has no seccomp filters: " << outcome.setup_error;

    switch (c.expect) {
    case Expect::korrin_runs:
        expect_korrin(outcome, korrin_argv(dir / "bin/korrin", drelby(), {"a"}));
        if (!outcome.report) return;
        for (std::size_t fd = 0; fd < 3; ++fd) {
            if (c.fds[fd] != FdSetup::closed) continue;
            EXPECT_TRUE(outcome.report->fds[fd].open) << "fd " << fd;
            EXPECT_EQ(outcome.report->fds[fd].mode, "RW") << "fd " << fd;
        }
        EXPECT_EQ(outcome.report->open_fds, (std::vector<int>{0, 1, 2}));
        break;
    case Expect::silent_failure:
        expect_silent_failure(outcome);
        break;
    case Expect::line:
        expect_failure(outcome, c.line);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SyscallFault, ::testing::ValuesIn(fault_cases), CaseName{});

// When dup fails, each later closed descriptor gets a fresh open of
// /dev/null instead, so all three are open but share nothing.
TEST(SyscallFault, FailedDupOpensDevNullAfresh) {
    if (E2E_LAUNCHER_SANITIZED)
        GTEST_SKIP() << "the sanitizer runtime retries dup at start for as long as it fails";
    TempDir dir;
    Launch launch = launch_of(install(dir / "bin", drelby()));
    launch.fds = {FdSetup::closed, FdSetup::closed, FdSetup::closed};
    launch.before_exec = [] { return deny(SYS_dup, EMFILE); };
    Outcome outcome = run(launch);
    if (outcome.setup_error.find("seccomp") != std::string::npos)
        GTEST_SKIP() << "this kernel has no seccomp filters: " << outcome.setup_error;
    expect_korrin(outcome, korrin_argv(dir / "bin/korrin", drelby()));
    if (!outcome.report) return;
    EXPECT_EQ(outcome.report->open_fds, (std::vector<int>{0, 1, 2}));
    for (std::size_t fd = 0; fd < 3; ++fd) {
        EXPECT_EQ(outcome.report->fds[fd].mode, "RW") << "fd " << fd;
        EXPECT_EQ(outcome.report->fds[fd].link, "/dev/null") << "fd " << fd;
        for (std::size_t other = fd + 1; other < 3; ++other)
            EXPECT_FALSE(outcome.report->shared[fd][other]) << "fds " << fd << " and " << other;
    }
}

}  // namespace
}  // namespace e2e
