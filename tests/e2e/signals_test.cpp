// Signal state handed to korrin: SIGPIPE ignored whatever the launcher
// started with; every other disposition and the whole blocked mask as the
// launcher received them.
#include <signal.h>

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "checks.h"

namespace e2e {
namespace {

struct SignalCase {
    const char* name;
    std::vector<int> ignored;
    std::vector<int> blocked;
};

// Real-time signals by number: glibc reserves the first two for itself.
constexpr int rt_36 = 36, rt_40 = 40, rt_64 = 64;

const SignalCase signal_cases[] = {
    {"all_default", {}, {}},
    {"sigpipe_already_ignored", {SIGPIPE}, {}},
    {"others_ignored", {SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGCHLD, SIGTSTP, rt_36, rt_64}, {}},
    {"mask_passed_on", {}, {SIGTERM, SIGUSR2, SIGINT, SIGALRM, rt_40, rt_64}},
    {"sigpipe_blocked", {}, {SIGPIPE}},
    {"mixed", {SIGINT, SIGTERM, SIGPIPE}, {SIGHUP, SIGPIPE, SIGCHLD, rt_36}},
};

bool contains(const std::vector<int>& list, int sig) {
    return std::find(list.begin(), list.end(), sig) != list.end();
}

class Signals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Signals, ReachKorrinWithSigpipeIgnored) {
    const SignalCase& c = GetParam();
    TempDir dir;
    Launch launch = launch_of(install(dir / "bin", drelby()));
    launch.ignored_signals = c.ignored;
    launch.blocked_signals = c.blocked;
    Outcome outcome = run(launch);
    expect_korrin(outcome, korrin_argv(dir / "bin/korrin", drelby()));
    if (!outcome.report) return;
    ASSERT_EQ(outcome.report->dispositions.size(), 64u);
    ASSERT_EQ(outcome.report->mask.size(), 64u);
    for (int sig = 1; sig <= 64; ++sig) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        char disposition = outcome.report->dispositions[static_cast<std::size_t>(sig - 1)];
        if (disposition != '?') {  // glibc hides the two signals it reserves
            char expected = sig == SIGPIPE || contains(c.ignored, sig) ? 'I' : 'D';
            EXPECT_EQ(disposition, expected);
        }
        char blocked = outcome.report->mask[static_cast<std::size_t>(sig - 1)];
        if (blocked != '?') {
            EXPECT_EQ(blocked, contains(c.blocked, sig) ? '1' : '0');
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Signals, ::testing::ValuesIn(signal_cases),
                         CaseName{});

}  // namespace
}  // namespace e2e
