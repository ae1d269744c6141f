// Failed launches: the exact line on standard error and status 127, also
// when standard error cannot take it, when paths are odd bytes, when the
// grown argument list no longer fits, when memory runs out, and when the own
// path is too long for the kernel to report.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "checks.h"
#include "os_error.h"
#include "seccomp.h"
#include "syscalls.h"

namespace e2e {
namespace {

const std::string fffd = "\xef\xbf\xbd";  // U+FFFD in UTF-8

// A directory named korrin beside the launcher makes the exec fail with
// EACCES, and the message shows the path as decoded text.
struct ShownPathCase {
    const char* name;
    std::string directory;  // bytes of one path component
    std::string shown;      // how it must appear in the message
};

const ShownPathCase shown_path_cases[] = {
    {"line_feed", "a\nb", "a\nb"},
    {"controls", "tab\tesc\x1b" "bell\x07" "cr\r", "tab\tesc\x1b" "bell\x07" "cr\r"},
    {"valid_utf8", "\xc3\xa9t\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
    {"maximal_subparts", "a\xf1\x80\x80\xe1\x80\xc2" "b\x80" "c\x80\xbf" "d",
     "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
    {"overlong", "\xc0\xaf" "x\xe0\x80\xaf", fffd + fffd + "x" + fffd + fffd + fffd},
    {"surrogate", "\xed\xa0\x80", fffd + fffd + fffd},
    {"above_unicode", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
    {"byte_ff", "\xff", fffd},
    {"truncated_before_slash", "x\xe2\x82", "x" + fffd},
};

class ShownPath : public ::testing::TestWithParam<ShownPathCase> {};

TEST_P(ShownPath, AppearsDecodedInTheExecFailure) {
    TempDir dir;
    std::string odd = dir / GetParam().directory;
    std::string launcher = install(odd, drelby(), false);
    make_dir(odd + "/korrin");
    Outcome outcome = run(launch_of(launcher));
    expect_failure(outcome, exec_failed(dir / GetParam().shown + "/korrin", eacces));
}

INSTANTIATE_TEST_SUITE_P(Table, ShownPath, ::testing::ValuesIn(shown_path_cases),
                         CaseName{});

// The same failure (nothing named korrin anywhere) with standard error in
// every state it can be in.
struct StderrCase {
    const char* name;
    std::array<FdSetup, 3> fds;
    bool line_visible;
};

const StderrCase stderr_cases[] = {
    {"writable", {FdSetup::empty_pipe, FdSetup::capture, FdSetup::capture}, true},
    {"writable_stdout_closed", {FdSetup::empty_pipe, FdSetup::closed, FdSetup::capture}, true},
    {"read_only", {FdSetup::empty_pipe, FdSetup::capture, FdSetup::read_only}, false},
    {"closed", {FdSetup::empty_pipe, FdSetup::capture, FdSetup::closed}, false},
    {"all_closed", {FdSetup::closed, FdSetup::closed, FdSetup::closed}, false},
    {"pipe_without_reader", {FdSetup::empty_pipe, FdSetup::capture, FdSetup::broken_pipe}, false},
};

class StandardError : public ::testing::TestWithParam<StderrCase> {};

TEST_P(StandardError, FailureExits127WithoutCrashing) {
    TempDir dir;
    make_dir(dir / "work");
    Launch launch = launch_of(install(dir / "bin", drelby(), false));
    launch.cwd = dir / "work";
    launch.fds = GetParam().fds;
    Outcome outcome = run(launch);
    if (GetParam().line_visible)
        expect_failure(outcome, exec_failed("korrin", enoent));
    else
        expect_silent_failure(outcome);  // in particular not killed by SIGPIPE
}

INSTANTIATE_TEST_SUITE_P(Table, StandardError, ::testing::ValuesIn(stderr_cases),
                         CaseName{});

// An argument list the kernel takes for the launcher but that no longer fits
// once the target path, "__multicall" and the tool name are added. A small
// stack limit pins the kernel's limit to its 128 KiB floor; the largest
// filler the launcher's own execve accepts is found by bisection.
class ArgumentListTooLong : public ::testing::Test {
protected:
    static constexpr std::size_t chunk = 1000;
    static constexpr rlim_t small_stack = 512 * 1024;

    static std::vector<std::string> filler(std::size_t total) {
        std::vector<std::string> args;
        for (std::size_t done = 0; done < total; done += chunk)
            args.emplace_back(std::min(chunk, total - done), 'f');
        return args;
    }

    Outcome attempt(const std::string& launcher, std::size_t total) {
        Launch launch = launch_of(launcher, filler(total));
        launch.soft_limits = {{RLIMIT_STACK, small_stack}};
        return run(launch);
    }
};

TEST_F(ArgumentListTooLong, WhenTheAddedWordsOverflowIt) {
    TempDir dir;
    std::string launcher = install(dir / "bin", drelby());
    std::size_t accepted = 0, refused = 256 * 1024;
    ASSERT_EQ(attempt(launcher, refused).exec_errno, E2BIG);
    while (refused - accepted > 1) {
        std::size_t middle = (accepted + refused) / 2;
        Outcome outcome = attempt(launcher, middle);
        ASSERT_TRUE(outcome.exec_errno == 0 || outcome.exec_errno == E2BIG) << outcome.exec_errno;
        (outcome.exec_errno == 0 ? accepted : refused) = middle;
    }
    SCOPED_TRACE("largest filler the kernel accepts: " + std::to_string(accepted));
    expect_failure(attempt(launcher, accepted), exec_failed(dir / "bin/korrin", e2big));
    // A little less leaves room for the added words: then all of it arrives.
    std::size_t fits = accepted - 100;
    expect_korrin(attempt(launcher, fits), korrin_argv(dir / "bin/korrin", drelby(), filler(fits)));
}

// The C library's own start-up, before any launcher code, can fail too (it
// cannot place its TLS block; or, static, it cannot allocate the search
// path of dlopen, which pages larger than 4 KiB leave no room for) and says
// so itself: 'G'; so can the dynamic loader of a dynamic launcher, when a
// library does not fit or its own memory runs out: 'L'. Neither is the
// launcher's failure, whose line is "memory exhausted", and neither exists
// in a lean launcher. 0 otherwise.
bool loader_gave_up(const Outcome& outcome) {
    return outcome.err.find(": error while loading shared libraries: ") != std::string::npos ||
           outcome.err == "out of memory\n";
}
char failed_before_main(const Outcome& outcome) {
    if (E2E_LAUNCHER_LEAN) return 0;
    if (outcome.err.starts_with("Fatal glibc error: ") || (E2E_LAUNCHER_STATIC && loader_gave_up(outcome))) return 'G';
    return loader_gave_up(outcome) ? 'L' : 0;
}

// With about 1 MB of arguments to copy, address-space limits are scanned
// from too small for the launcher's own exec up to plenty. Whatever the
// limit, the launcher must never abort or print a C++ runtime message;
// somewhere in between its own allocations fail, which must end in
// "memory exhausted" and 127. The outcomes, in order of growing limits, are
// recorded as a test property: - exec refused (or, silent, no room for the
// launch's stack), S killed while the kernel
// set up the launcher's image or later in the launcher, T killed after the
// launcher's own execve of korrin, G or L the C library's start-up or the
// dynamic loader gave up before the launcher's code ran, M memory
// exhausted, E exec of korrin refused with ENOMEM, K korrin ran (korrin's
// own start-up giving up after that execve counts as T). The launcher
// copies no arguments, so it may need less room than korrin's image: a T
// can follow an M, as the
// kernel kills a process whose new image does not fit past the point of no
// return; an S after the launcher reached its own code is its own crash.
TEST(MemoryExhaustion, EndsIn127WithOneLine) {
    if (E2E_LAUNCHER_SANITIZED) GTEST_SKIP() << "the sanitizer runtime needs address space of its own";
    TempDir dir;
    std::string launcher = install(dir / "bin", drelby());
    // Started with execveat, so that the only execve is the launcher's own.
    const int launcher_fd = open(launcher.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(launcher_fd, 0);
    // 100,000 short arguments rather than a few long ones: the launcher's
    // vector of them (800 KB) is larger than the room its own exec needs
    // for a moment beyond what stays mapped (on aarch64 a hole of about
    // 100 KiB between the image's segments, aligned for 64 KiB pages), so
    // that some limits let the exec through but not the vector. A few long
    // arguments leave the launcher only its first 64 KiB chunk to fail on,
    // less than that hole: under every limit the kernel either kills the
    // exec or the launcher gets all its memory.
    std::vector<std::string> args(100000, std::string(9, 'm'));
    const std::string korrin = dir / "bin/korrin";
    int exhausted = 0, launched = 0;
    std::string seen;
    // Once korrin has run a few times in a row, larger limits add nothing.
    for (rlim_t limit = 256 * 1024; limit <= 64 * 1024 * 1024 && !seen.ends_with("KKK"); limit += 128 * 1024) {
        Launch launch = launch_of(launcher, args);
        launch.exec_fd = launcher_fd;
        launch.soft_limits = {{RLIMIT_AS, limit}};
        // Counts the launcher's execve of korrin.
        Supervisor execs({{SYS_execve}}, [](int, pid_t) { return Answer::let_through(); });
        launch.before_exec = execs.installer();
        Outcome outcome = run(launch);
        const bool exec_called = execs.finish() > 0;
        SCOPED_TRACE("RLIMIT_AS " + std::to_string(limit));
        EXPECT_EQ(outcome.setup_error, "");
        // Too small for the launcher's own exec: the kernel gives E2BIG when
        // it cannot get pages for the argument strings, ENOMEM later on.
        if (outcome.exec_errno == E2BIG || outcome.exec_errno == ENOMEM) {
            seen += "-";
            continue;
        }
        EXPECT_EQ(outcome.exec_errno, 0);
        EXPECT_EQ(printable(outcome.out), "");
        if (outcome.report) {
            ++launched;
            seen += "K";
            EXPECT_EQ(outcome.report->argv.size(), args.size() + 3);
            continue;
        }
        if (outcome.term_signal != 0) {
            // Past the point of no return the kernel kills a process whose new
            // image does not fit; that is never the launcher's own doing, but
            // an abort is.
            EXPECT_TRUE(outcome.term_signal == SIGSEGV || outcome.term_signal == SIGKILL)
                << "signal " << outcome.term_signal << " stderr \"" << printable(outcome.err) << "\"";
            EXPECT_EQ(printable(outcome.err), "");
            seen += exec_called ? "T" : "S";
            continue;
        }
        EXPECT_EQ(outcome.exit_code, launch_failed);
        if (exec_called && (loader_gave_up(outcome) || outcome.err.starts_with("Fatal glibc error: "))) {
            seen += "T";
            continue;
        }
        if (const char before = failed_before_main(outcome)) {
            seen += before;
            continue;
        }
        // No room for the launch's stack: it ends silently, before it has
        // allocated anything.
        if (outcome.err.empty()) {
            seen += "-";
            continue;
        }
        if (outcome.err == "memory exhausted\n") {
            ++exhausted;
            seen += "M";
        } else {
            EXPECT_EQ(printable(outcome.err),
                      printable(exec_failed(korrin, tests::os_error("Cannot allocate memory", ENOMEM)) + "\n"));
            seen += "E";
        }
    }
    close(launcher_fd);
    RecordProperty("outcomes", seen);
    // Once the launcher has got as far as its own code, a larger limit that
    // kills it before its execve can only be a crash of its own; once korrin
    // has run, a larger limit kills nothing.
    std::size_t reached_main = seen.find_first_of("MEK");
    if (reached_main != std::string::npos) {
        EXPECT_EQ(seen.find_first_of("GL", reached_main), std::string::npos) << "outcomes " << seen;
    }
    if (reached_main != std::string::npos) {
        EXPECT_EQ(seen.find('S', reached_main), std::string::npos) << "outcomes " << seen;
    }
    std::size_t ran = seen.find('K');
    if (ran != std::string::npos) {
        EXPECT_EQ(seen.find_first_of("ST", ran), std::string::npos) << "outcomes " << seen;
    }
    EXPECT_GT(exhausted, 0) << "no limit made the launcher run out of memory; outcomes " << seen;
    EXPECT_GT(launched, 0) << "korrin never ran; outcomes " << seen;
}

// Where an allocation of the launch just fits in the address space, its
// next frames may need stack beyond what the kernel mapped at exec, and a
// stack that cannot grow is a SIGSEGV, not a failed allocation. Whether a
// frame crosses into a new page depends on where the randomised stack
// lands, so a limit tried once rarely shows it: each limit within a few
// pages of such a point is tried many times. The points are found by
// bisection, one where the first large allocation (the vector of 32,768
// arguments) starts to fit, seen by the launcher reaching its readlink,
// which a filter refuses, and one where every allocation fits, seen by its
// failed exec of a korrin that exists nowhere.
class AllocationEdge : public ::testing::Test {
protected:
    struct Stage {
        const char* what;
        std::string line;  // printed once the launch gets past its allocations
        bool deny_readlink;
    };

    void SetUp() override {
        make_dir(dir / "work");
        launcher = install(dir / "bin", drelby(), false);
        launcher_fd = open(launcher.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(launcher_fd, 0);
    }
    void TearDown() override {
        if (launcher_fd >= 0) close(launcher_fd);
    }

    // 'M' memory exhausted, 'P' past the allocations, '-' the launcher's own
    // exec refused, no room for its stack, or killed while `before_main`:
    // below every limit at which the launcher has run its code, the kernel
    // kills a process whose image it cannot map. Any other ending fails the
    // test.
    Outcome launch_under(const Stage& stage, rlim_t limit) {
        Launch launch = launch_of(launcher, std::vector<std::string>(32768, std::string(6, 'a')));
        launch.exec_fd = launcher_fd;
        launch.env = {};
        launch.cwd = dir / "work";
        launch.soft_limits = {{RLIMIT_AS, limit}};
        if (stage.deny_readlink) launch.before_exec = [] { return deny({calls::readlink}, EXDEV); };
        return run(launch);
    }

    char attempt(const Stage& stage, rlim_t limit, bool before_main = false) {
        const Outcome outcome = launch_under(stage, limit);
        SCOPED_TRACE(std::string(stage.what) + ", RLIMIT_AS " + std::to_string(limit));
        EXPECT_EQ(outcome.setup_error, "");
        if (outcome.exec_errno == E2BIG || outcome.exec_errno == ENOMEM) return '-';
        if (before_main && outcome.term_signal != 0) return '-';
        EXPECT_TRUE(outcome.exited) << "killed by signal " << outcome.term_signal;
        EXPECT_EQ(outcome.exit_code, launch_failed);
        if (outcome.err == "memory exhausted\n") return 'M';
        if (failed_before_main(outcome)) return '-';
        // No room for the launch's stack: it ends silently, before it has
        // allocated anything.
        if (outcome.err.empty()) return '-';
        EXPECT_EQ(printable(outcome.err), printable(stage.line + "\n"));
        return 'P';
    }

    // The smallest limit, in pages, at which the launch gets past its
    // allocations; randomisation moves it by a page now and then.
    rlim_t edge(const Stage& stage) {
        rlim_t fails = 64 * 1024, fits = 64 * 1024 * 1024;
        if (attempt(stage, fits) != 'P') return 0;
        // Up to the first limit at which the launcher's code runs.
        char first = '-';
        while (fails < fits && (first = attempt(stage, fails, true)) == '-') fails += 64 * 1024;
        if (first != 'M') return 0;
        while (fits - fails > page) {
            const rlim_t middle = (fails + fits) / 2 / page * page;
            (attempt(stage, middle) == 'P' ? fits : fails) = middle;
            if (HasFailure()) return 0;
        }
        return fits;
    }

    static constexpr rlim_t page = 4096;
    TempDir dir;
    std::string launcher;
    int launcher_fd = -1;
};

TEST_F(AllocationEdge, NeverEndsInASignal) {
    if (E2E_LAUNCHER_SANITIZED) GTEST_SKIP() << "the sanitizer runtime needs address space of its own";
    const Stage stages[] = {
        {"first allocation", "current_exe failed: " + tests::os_error("Invalid cross-device link", EXDEV), true},
        {"last allocation", exec_failed("korrin", enoent), false},
    };
    for (const Stage& stage : stages) {
        const rlim_t at = edge(stage);
        ASSERT_GT(at, 0U) << stage.what << ": no limit at which the launch runs out of memory and a larger one "
                          << "at which it gets past its allocations";
        std::string seen;
        for (rlim_t limit = at - 3 * page; limit <= at + 2 * page && !HasFailure(); limit += page) {
            for (int round = 0; round < 40 && !HasFailure(); ++round) seen += attempt(stage, limit);
            seen += ' ';
        }
        RecordProperty(std::string(stage.what) == "first allocation" ? "first" : "last", seen);
        EXPECT_NE(seen.find('M'), std::string::npos) << stage.what << ": " << seen;
    }
}

// What the kernel logs from now on (/dev/kmsg, readable by root where
// dmesg is restricted): among it, the line that names a process the kernel
// killed for a fault in its own code, which the kernel's kill of an image
// that does not fit past exec's point of no return never writes.
class KernelLog {
public:
    KernelLog() : fd_(open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        if (fd_ >= 0) lseek(fd_, 0, SEEK_END);
    }
    ~KernelLog() {
        if (fd_ >= 0) close(fd_);
    }
    KernelLog(const KernelLog&) = delete;
    KernelLog& operator=(const KernelLog&) = delete;
    bool readable() const { return fd_ >= 0; }
    // The records since construction, one per line (each read is one).
    std::string since() const {
        std::string text;
        char record[8192];
        for (;;) {
            const ssize_t got = read(fd_, record, sizeof record);
            if (got > 0) {
                text.append(record, static_cast<std::size_t>(got));
            } else if (got < 0 && errno == EPIPE) {
                continue;  // older records were overwritten meanwhile
            } else {
                return text;
            }
        }
    }

private:
    int fd_;
};

// From the smallest limit at which the launcher's own code runs, the stack
// has the least room to grow before anything is allocated: the launch must
// end by itself there, with 127 (silently where its stack cannot have the
// room, else with its line), never by a fault of its own. From outside, a
// fault of its first instructions looks like the kernel's kill of an image
// that does not fit, which randomisation mixes into the same pages; the
// kernel's log tells them apart, as it names a process that faulted
// (x86, Arm, RISC-V and the others log such faults unless
// debug.exception-trace or show_unhandled_signals is off). Each limit from
// the lowest at which the launcher was seen to end by itself is tried many
// times. The C library's start-up, before the launcher's code, needs stack
// and memory of its own, and faults in its own code in the first pages
// above that limit (the system's pages, 64 KiB on ppc64el): with it, the
// scan starts above them.
TEST_F(AllocationEdge, NoFaultWhereTheLauncherFirstRuns) {
    if (E2E_LAUNCHER_SANITIZED) GTEST_SKIP() << "the sanitizer runtime needs address space of its own";
    const KernelLog log;
    if (!log.readable()) GTEST_SKIP() << "the kernel's log (/dev/kmsg) is readable by root only here";
    const Stage stage{"first run", "", true};
    std::vector<pid_t> killed;
    // 'S' a signal, '1' ended by itself with 127, '-' its own exec refused,
    // G or L the C library's start-up or the dynamic loader gave up.
    auto ending = [&](rlim_t limit) {
        const Outcome outcome = launch_under(stage, limit);
        if (outcome.exec_errno == E2BIG || outcome.exec_errno == ENOMEM) return '-';
        if (outcome.term_signal != 0) {
            killed.push_back(outcome.pid);
            return 'S';
        }
        if (const char before = failed_before_main(outcome)) return before;
        EXPECT_TRUE(outcome.exited && outcome.exit_code == launch_failed)
            << "RLIMIT_AS " << limit << ": exit " << outcome.exit_code << " stderr \"" << printable(outcome.err)
            << "\"";
        return '1';
    };
    auto ends_itself_at = [&](rlim_t limit, int rounds) {
        for (int round = 0; round < rounds; ++round)
            if (ending(limit) == '1') return true;
        return false;
    };
    rlim_t first = 64 * 1024;
    while (first < 64 * 1024 * 1024 && !ends_itself_at(first, 3)) first += 64 * 1024;
    ASSERT_LT(first, 64 * 1024 * 1024U) << "the launcher never ran";
    first -= 64 * 1024;
    while (!ends_itself_at(first, 10)) first += page;
    killed.clear();
    const auto system_page = static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlim_t from = E2E_LAUNCHER_LEAN ? first - page : first + 2 * system_page;
    std::string seen;
    for (rlim_t limit = from; limit <= from + 7 * page && !HasFailure(); limit += page) {
        for (int round = 0; round < 40; ++round) seen += ending(limit);
        seen += ' ';
    }
    RecordProperty("outcomes", seen);
    const std::string logged = log.since();
    std::string faults;
    for (const pid_t pid : killed) {
        std::string name = "[";  // as "drelby[1234]:"
        name += std::to_string(pid);
        name += "]:";
        const std::size_t at = logged.find(name);
        if (at == std::string::npos) continue;
        // A record is "level,sequence,time,flags;text\n".
        const std::size_t text = logged.rfind(';', at) + 1;
        faults.append(logged, text, logged.find('\n', at) + 1 - text);
    }
    EXPECT_EQ(faults, "") << "from " << from << " by pages: " << seen;
}

// An own path longer than a page cannot be reported by the kernel: readlink
// of /proc/self/exe then fails with ENAMETOOLONG. Reached by running the
// launcher relative to a working directory that deep.
TEST(OwnPathTooLong, ReportsTheReadlinkError) {
    if (E2E_LAUNCHER_SANITIZED) GTEST_SKIP() << "the sanitizer runtime warns on stderr when it cannot read its own path";
    TempDir dir;
    int deep_fd = -1;
    make_deep_dir(dir.path(), 4300, &deep_fd);
    copy_file_at(drelby().binary, deep_fd, "drelby");
    copy_file_at(probe_binary(), deep_fd, "korrin");
    Launch launch = launch_of("./drelby");
    launch.cwd_fd = deep_fd;
    Outcome outcome = run(launch);
    close(deep_fd);
    expect_failure(outcome, "current_exe failed: " + tests::os_error("File name too long", ENAMETOOLONG));
}

// With a distribution's -D_GLIBCXX_ASSERTIONS, a precondition of the C++
// library that the launcher's code broke ends the launch as every other
// impossible request does: one line naming the condition, status 127, not
// the library's abort().
TEST(LibraryAssertion, FailsWithOneLineAnd127) {
    expect_failure(run(launch_of(E2E_FAILED_ASSERTION)), "internal error: this->_M_len > 0");
}

}  // namespace
}  // namespace e2e
