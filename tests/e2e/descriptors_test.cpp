// Standard descriptors at process start: whichever of 0..2 were closed reach
// korrin open on /dev/null for reading and writing, all sharing the first
// one's open file description, inheritable, and nothing else left open; also
// when RLIMIT_NOFILE is too small for poll, and the silent exit when a
// descriptor cannot be repaired.
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "checks.h"

namespace e2e {
namespace {

using Fds = std::array<FdSetup, 3>;
constexpr Fds standard_fds{FdSetup::empty_pipe, FdSetup::capture, FdSetup::capture};

unsigned long long dev_null_rdev() {
    struct stat st {};
    stat("/dev/null", &st);
    return st.st_rdev;
}

// The descriptors korrin saw, given which ones the launcher started without.
void expect_repaired(const ProbeReport& report, const Fds& started_with) {
    EXPECT_EQ(report.open_fds, (std::vector<int>{0, 1, 2})) << "no other descriptor may be left open";
    for (std::size_t fd = 0; fd < 3; ++fd) {
        SCOPED_TRACE("fd " + std::to_string(fd));
        const FdFact& fact = report.fds[fd];
        ASSERT_TRUE(fact.open);
        EXPECT_FALSE(fact.cloexec);
        if (started_with[fd] == FdSetup::closed) {
            EXPECT_EQ(fact.mode, "RW");
            EXPECT_EQ(fact.link, "/dev/null");
            EXPECT_EQ(fact.rdev, dev_null_rdev());
        } else {
            EXPECT_EQ(fact.link.rfind("pipe:", 0), 0u) << "replaced: " << printable(fact.link);
        }
    }
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t b = a + 1; b < 3; ++b) {
            bool both_repaired = started_with[a] == FdSetup::closed && started_with[b] == FdSetup::closed;
            EXPECT_EQ(report.shared[a][b], both_repaired) << "fds " << a << " and " << b;
        }
}

std::string closed_name(const Fds& fds) {
    std::string name;
    for (std::size_t fd = 0; fd < 3; ++fd)
        if (fds[fd] == FdSetup::closed) name += std::to_string(fd);
    return name.empty() ? "none" : "closed_" + name;
}

// Every subset of 0..2, the empty one included, as a bit mask.
class ClosedAtStart : public ::testing::TestWithParam<int> {
protected:
    Fds fds() const {
        Fds fds = standard_fds;
        for (std::size_t fd = 0; fd < 3; ++fd)
            if (GetParam() & (1 << fd)) fds[fd] = FdSetup::closed;
        return fds;
    }
};

TEST_P(ClosedAtStart, ReachKorrinOnOneDevNull) {
    TempDir dir;
    Launch launch = launch_of(install(dir / "bin", drelby()), {"a"});
    launch.fds = fds();
    Outcome outcome = run(launch);
    expect_korrin(outcome, korrin_argv(dir / "bin/korrin", drelby(), {"a"}));
    if (outcome.report) expect_repaired(*outcome.report, launch.fds);
}

std::string subset_name(const ::testing::TestParamInfo<int>& row) {
    Fds fds = standard_fds;
    for (std::size_t fd = 0; fd < 3; ++fd)
        if (row.param & (1 << fd)) fds[fd] = FdSetup::closed;
    return closed_name(fds);
}

INSTANTIATE_TEST_SUITE_P(Subsets, ClosedAtStart, ::testing::Range(0, 8), subset_name);

// RLIMIT_NOFILE below 3 makes poll over three descriptors fail with EINVAL;
// the launcher must test them one by one instead and still repair what it
// can. When the repair itself hits the limit, nothing is written and the
// exit is 127.
struct LimitCase {
    const char* name;
    rlim_t limit;
    Fds fds;
    bool launches;
};

const LimitCase limit_cases[] = {
    {"limit_2_all_open", 2, standard_fds, true},
    {"limit_2_fd1_closed", 2, {FdSetup::empty_pipe, FdSetup::closed, FdSetup::capture}, true},
    {"limit_2_fd0_fd1_closed", 2, {FdSetup::closed, FdSetup::closed, FdSetup::capture}, true},
    {"limit_2_fd2_closed", 2, {FdSetup::empty_pipe, FdSetup::capture, FdSetup::closed}, false},
    {"limit_1_fd1_closed", 1, {FdSetup::empty_pipe, FdSetup::closed, FdSetup::capture}, false},
    {"limit_0_fd0_closed", 0, {FdSetup::closed, FdSetup::capture, FdSetup::capture}, false},
};

class FileLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileLimit, RepairsWhatFitsAndOtherwiseExitsSilently) {
    if (!E2E_LAUNCHER_STATIC)
        GTEST_SKIP() << "a dynamically linked launcher needs descriptors for its loader before main runs";
    const LimitCase& c = GetParam();
    TempDir dir;
    Launch launch = launch_of(install(dir / "bin", drelby()), {"a"});
    launch.fds = c.fds;
    launch.soft_limits = {{RLIMIT_NOFILE, c.limit}};
    Outcome outcome = run(launch);
    if (c.launches) {
        expect_korrin(outcome, korrin_argv(dir / "bin/korrin", drelby(), {"a"}));
        if (outcome.report) expect_repaired(*outcome.report, c.fds);
    } else {
        expect_silent_failure(outcome);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FileLimit, ::testing::ValuesIn(limit_cases),
                         CaseName{});

}  // namespace
}  // namespace e2e
