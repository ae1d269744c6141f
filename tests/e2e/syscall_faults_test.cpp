// System calls of the launch that fail in ways an ordinary setup cannot
// arrange: a seccomp filter, installed just before the launcher is
// executed, makes one system call fail with a chosen errno. Each row shows
// the launcher taking the path it is meant to take for that failure.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "checks.h"
#include "seccomp.h"
#include "syscalls.h"
#include "os_error.h"

namespace e2e {
namespace {

enum class Expect {
    korrin_beside,   // the korrin beside the launcher runs
    korrin_in_cwd,   // the bare name runs, from the working directory
    silent_failure,  // status 127, nothing written
    line,            // status 127 and exactly `text` on standard error
    exec_failed,     // status 127 and the exec line for the korrin beside, with `text` as the error
};

struct FaultCase {
    const char* name;
    int syscall_number;
    int error;
    std::array<FdSetup, 3> fds;
    Expect expect;
    std::string text;
    bool needs_static = false;  // a dynamic loader or sanitizer runtime needs the call itself
};

constexpr std::array<FdSetup, 3> all_open{FdSetup::empty_pipe, FdSetup::capture, FdSetup::capture};
constexpr std::array<FdSetup, 3> fd1_closed{FdSetup::empty_pipe, FdSetup::closed, FdSetup::capture};
constexpr std::array<FdSetup, 3> fd0_fd2_closed{FdSetup::closed, FdSetup::capture, FdSetup::closed};
constexpr std::array<FdSetup, 3> fd2_closed{FdSetup::empty_pipe, FdSetup::capture, FdSetup::closed};

const FaultCase fault_cases[] = {
    // poll cannot be used: fcntl tells the closed ones.
    {"poll_einval_falls_back_to_fcntl", calls::poll, EINVAL, fd1_closed, Expect::korrin_beside, ""},
    {"poll_enomem_falls_back_to_fcntl", calls::poll, ENOMEM, fd1_closed, Expect::korrin_beside, ""},
    {"poll_eagain_falls_back_to_fcntl", calls::poll, EAGAIN, fd0_fd2_closed, Expect::korrin_beside, ""},
    // Any other poll failure leaves the descriptors unknown: nothing may be
    // written to them.
    {"poll_other_error_exits_silently", calls::poll, EPERM, all_open, Expect::silent_failure, ""},
    {"open_of_dev_null_fails", calls::open, EACCES, fd2_closed, Expect::silent_failure, "", true},
    {"own_path_unreadable", calls::readlink, EACCES, all_open, Expect::line,
     "current_exe failed: " + tests::os_error("Permission denied", EACCES), true},
    {"proc_self_exe_missing", calls::readlink, ENOENT, all_open, Expect::line,
     "current_exe failed: no /proc/self/exe available. Is /proc mounted?", true},
    // Without statx, access still finds the korrin beside, also where the C
    // library's stat is itself a statx (loong64); so it does when a filter
    // refuses every statx.
    {"no_statx_uses_access", calls::statx, ENOSYS, all_open, Expect::korrin_beside, ""},
    {"statx_refused_by_a_filter_uses_access", calls::statx, EPERM, all_open, Expect::korrin_beside, ""},
    // Any other failure of the status query selects the bare name, although
    // a korrin lies beside the launcher.
    {"statx_eacces_selects_bare_name", calls::statx, EACCES, all_open, Expect::korrin_in_cwd, ""},
    {"statx_eloop_selects_bare_name", calls::statx, ELOOP, all_open, Expect::korrin_in_cwd, ""},
    // The launcher itself is started with execveat, so only its own exec of
    // korrin meets these.
    {"exec_enoexec", calls::execve, ENOEXEC, all_open, Expect::exec_failed,
     tests::os_error("Exec format error", ENOEXEC)},
    {"exec_etxtbsy", calls::execve, ETXTBSY, all_open, Expect::exec_failed, tests::os_error("Text file busy", ETXTBSY)},
    {"exec_enomem", calls::execve, ENOMEM, all_open, Expect::exec_failed,
     tests::os_error("Cannot allocate memory", ENOMEM)},
};

// The filter of a case: every call of its system call, but of statx only
// the launcher's own, which passes no flags. Where the C library's stat is a
// statx (32-bit architectures, mips64el and loong64), the dynamic loader's stat calls
// pass AT_NO_AUTOMOUNT, and must not fail before the launcher runs.
Trap trap_of(const FaultCase& c) {
    if (c.syscall_number == calls::statx) return {.number = calls::statx, .argument = 2, .value = 0};
    return {c.syscall_number};
}

class SyscallFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SyscallFault, TakesItsPath) {
    const FaultCase& c = GetParam();
    if (c.needs_static && (!E2E_LAUNCHER_STATIC || E2E_LAUNCHER_SANITIZED))
        GTEST_SKIP() << "the dynamic loader or sanitizer runtime makes this call itself";
    TempDir dir;
    const std::string launcher = install(dir / "bin", drelby());
    make_dir(dir / "work");  // a korrin in the working directory too
    copy_file(probe_binary(), dir / "work/korrin");
    Launch launch = launch_of(launcher, {"a"});
    launch.cwd = dir / "work";
    launch.fds = c.fds;
    launch.before_exec = [&c] { return deny(trap_of(c), c.error); };
    int launcher_fd = -1;
    if (c.syscall_number == calls::execve) {
        launcher_fd = open(launcher.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(launcher_fd, 0);
        launch.exec_fd = launcher_fd;
    }
    Outcome outcome = run(launch);
    if (launcher_fd >= 0) close(launcher_fd);
    if (outcome.setup_error.find("seccomp") != std::string::npos)
        GTEST_SKIP() << "this kernel has no seccomp filters: " << outcome.setup_error;

    switch (c.expect) {
    case Expect::korrin_beside:
        expect_korrin(outcome, korrin_argv(dir / "bin/korrin", drelby(), {"a"}));
        if (!outcome.report) return;
        for (std::size_t fd = 0; fd < 3; ++fd) {
            if (c.fds[fd] != FdSetup::closed) continue;
            EXPECT_TRUE(outcome.report->fds[fd].open) << "fd " << fd;
            EXPECT_EQ(outcome.report->fds[fd].mode, "RW") << "fd " << fd;
        }
        EXPECT_EQ(outcome.report->open_fds, (std::vector<int>{0, 1, 2}));
        break;
    case Expect::korrin_in_cwd:
        expect_korrin(outcome, korrin_argv("korrin", drelby(), {"a"}));
        break;
    case Expect::silent_failure:
        expect_silent_failure(outcome);
        break;
    case Expect::line:
        expect_failure(outcome, c.text);
        break;
    case Expect::exec_failed:
        expect_failure(outcome, exec_failed(dir / "bin/korrin", c.text));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SyscallFault, ::testing::ValuesIn(fault_cases), CaseName{});

// EPERM from the candidate's statx while a statx without a file reaches the
// kernel: the call is there, so EPERM is the file's answer and the bare
// name runs.
TEST(SyscallFault, StatxEpermForTheFileSelectsBareName) {
    TempDir dir;
    Launch launch = launch_of(install(dir / "bin", drelby()), {"a"});
    make_dir(dir / "work");
    copy_file(probe_binary(), dir / "work/korrin");
    launch.cwd = dir / "work";
    // The launcher's statx calls have no flags; those of a C library's stat
    // (the probe korrin's, on 32-bit processors) have some.
    Supervisor supervisor({.number = calls::statx, .argument = 2, .value = 0}, {Answer::fail_with(EPERM)});
    launch.before_exec = supervisor.installer();
    Outcome outcome = run(launch);
    const int calls = supervisor.finish();
    if (outcome.setup_error.find("seccomp") != std::string::npos)
        GTEST_SKIP() << "this kernel has no seccomp user notification: " << outcome.setup_error;
    expect_korrin(outcome, korrin_argv("korrin", drelby(), {"a"}));
    EXPECT_EQ(calls, 2) << "the candidate's statx and the one that tells a refused call";
}

// All of 0-2 closed: 0 is opened on /dev/null, and 1 and 2 are dups of it.
// When a dup fails, a fresh open takes its place and serves the descriptors
// after it, so the sharing shows which source each one came from.
struct DupCase {
    const char* name;
    std::vector<Answer> answers;               // for the dup calls, in order
    std::array<std::array<bool, 3>, 3> shared;  // shared[i][j], i < j
};

const DupCase dup_cases[] = {
    {"every_dup_fails", {Answer::fail_with(EMFILE), Answer::fail_with(EMFILE)}, {{{}, {}, {}}}},
    {"first_dup_fails", {Answer::fail_with(EMFILE)}, {{{}, {false, false, true}, {}}}},
    {"second_dup_fails", {Answer::let_through(), Answer::fail_with(ENFILE)}, {{{false, true, false}, {}, {}}}},
};

class DupFault : public ::testing::TestWithParam<DupCase> {};

TEST_P(DupFault, FreshOpenServesTheLaterDescriptors) {
    const DupCase& c = GetParam();
    if (E2E_LAUNCHER_SANITIZED)
        GTEST_SKIP() << "the sanitizer runtime makes dup calls of its own at start";
    TempDir dir;
    Launch launch = launch_of(install(dir / "bin", drelby()));
    launch.fds = {FdSetup::closed, FdSetup::closed, FdSetup::closed};
    Supervisor supervisor({calls::dup}, c.answers);
    launch.before_exec = supervisor.installer();
    Outcome outcome = run(launch);
    const int dups = supervisor.finish();
    if (outcome.setup_error.find("seccomp") != std::string::npos)
        GTEST_SKIP() << "this kernel has no seccomp user notification: " << outcome.setup_error;
    expect_korrin(outcome, korrin_argv(dir / "bin/korrin", drelby()));
    EXPECT_EQ(dups, 2);
    if (!outcome.report) return;
    EXPECT_EQ(outcome.report->open_fds, (std::vector<int>{0, 1, 2}));
    for (std::size_t fd = 0; fd < 3; ++fd) {
        EXPECT_EQ(outcome.report->fds[fd].mode, "RW") << "fd " << fd;
        EXPECT_EQ(outcome.report->fds[fd].link, "/dev/null") << "fd " << fd;
        for (std::size_t other = fd + 1; other < 3; ++other)
            EXPECT_EQ(outcome.report->shared[fd][other], c.shared[fd][other]) << "fds " << fd << " and " << other;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DupFault, ::testing::ValuesIn(dup_cases), CaseName{});

// The diagnostic line is two writes to descriptor 2, the message and the
// newline. A supervisor answers them one by one: an interrupted write is
// repeated, a short one continued with the rest, and after any other failure
// nothing more is written.
struct WriteCase {
    const char* name;
    std::vector<Answer> answers;  // for the writes to descriptor 2, in order
    std::string err;              // what standard error must then hold
    int writes;                   // how many writes the launcher makes
};

const std::string line = exec_failed("korrin", enoent);

const WriteCase write_cases[] = {
    {"message_interrupted_once", {Answer::fail_with(EINTR)}, line + "\n", 3},
    {"newline_interrupted_once", {Answer::let_through(), Answer::fail_with(EINTR)}, line + "\n", 3},
    {"short_write_continued", {Answer::succeed_with(10)}, line.substr(10) + "\n", 3},
    {"message_epipe", {Answer::fail_with(EPIPE)}, "", 1},
    {"message_eio", {Answer::fail_with(EIO)}, "", 1},
    {"newline_eio", {Answer::let_through(), Answer::fail_with(EIO)}, line, 2},
    // A device that takes nothing would otherwise be written to forever.
    {"zero_byte_write_ends_it", {Answer::succeed_with(0)}, "", 1},
};

class WriteFault : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFault, LineIsCompleteOrAbandoned) {
    const WriteCase& c = GetParam();
    TempDir dir;
    make_dir(dir / "work");
    Launch launch = launch_of(install(dir / "bin", drelby(), false));
    launch.cwd = dir / "work";  // no korrin anywhere
    Supervisor supervisor({.number = calls::write, .argument = 0, .value = 2}, c.answers);
    launch.before_exec = supervisor.installer();
    Outcome outcome = run(launch);
    const int writes = supervisor.finish();
    if (outcome.setup_error.find("seccomp") != std::string::npos)
        GTEST_SKIP() << "this kernel has no seccomp user notification: " << outcome.setup_error;

    expect_started(outcome);
    EXPECT_FALSE(outcome.report.has_value()) << "korrin ran";
    EXPECT_TRUE(outcome.exited) << "killed by signal " << outcome.term_signal;
    EXPECT_EQ(outcome.exit_code, launch_failed);
    EXPECT_EQ(printable(outcome.out), "");
    EXPECT_EQ(printable(outcome.err), printable(c.err));
    EXPECT_EQ(writes, c.writes);
}

INSTANTIATE_TEST_SUITE_P(Table, WriteFault, ::testing::ValuesIn(write_cases), CaseName{});

// Memory runs out once the launcher is under way: when it polls 0-2, its
// RLIMIT_DATA drops below what it holds, so every later brk and private mmap fails as
// the kernel fails them, and malloc has nowhere to grow. The vector of
// 100,000 arguments (1.6 MB) is far larger than what any allocator holds
// before its first request: the lean runtime's arena, the C library's first
// heap. The korrin beside it would run if the launcher got past it.
TEST(SyscallFault, MemoryRunningOutEndsWithItsLine) {
    if (E2E_LAUNCHER_SANITIZED) GTEST_SKIP() << "the sanitizer runtime's allocator reports this itself";
    TempDir dir;
    Launch launch = launch_of(install(dir / "bin", drelby()), std::vector<std::string>(100000, "m"));
    bool limited = false;
    Supervisor supervisor({{calls::poll}}, [&limited](int, pid_t pid) {
        // One page, less than the launcher already has (a limit of 0 is
        // waived by the kernel while the hard limit allows the growth).
        rlimit page{4096, RLIM_INFINITY};
        limited = prlimit(pid, RLIMIT_DATA, &page, nullptr) == 0;
        return Answer::let_through();
    });
    launch.before_exec = supervisor.installer();
    Outcome outcome = run(launch);
    supervisor.finish();
    if (outcome.setup_error.find("seccomp") != std::string::npos)
        GTEST_SKIP() << "this kernel has no seccomp user notification: " << outcome.setup_error;
    EXPECT_TRUE(limited) << "prlimit of the launcher failed";
    expect_failure(outcome, "memory exhausted");
}

}  // namespace
}  // namespace e2e
