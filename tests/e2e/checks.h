// Assertions shared by the end-to-end suites: how a successful hand-over to
// korrin and a failed launch look from the outside.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "harness.h"
#include "os_error.h"

namespace e2e {

constexpr int probe_exit = 42;  // the probe's own exit status
constexpr int launch_failed = 127;

inline std::vector<std::string> printable(const std::vector<std::string>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(printable(item));
    return out;
}

// The harness itself must have got the launcher started.
inline void expect_started(const Outcome& outcome) {
    EXPECT_EQ(outcome.setup_error, "");
    EXPECT_EQ(outcome.exec_errno, 0) << "the harness's execve failed";
    EXPECT_FALSE(outcome.timed_out);
}

// korrin ran with exactly this argument vector and nothing was printed.
inline void expect_korrin(const Outcome& outcome, const std::vector<std::string>& argv) {
    expect_started(outcome);
    ASSERT_TRUE(outcome.report.has_value())
        << "korrin did not run; exit " << outcome.exit_code << " signal " << outcome.term_signal
        << " stderr \"" << printable(outcome.err) << "\"";
    EXPECT_EQ(printable(outcome.report->argv), printable(argv));
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, probe_exit);
    EXPECT_EQ(printable(outcome.out), "");
    EXPECT_EQ(printable(outcome.err), "");
}

// The launch failed: exactly `line` and a newline on standard error,
// nothing on standard output, status 127, korrin never started.
inline void expect_failure(const Outcome& outcome, const std::string& line) {
    expect_started(outcome);
    EXPECT_FALSE(outcome.report.has_value()) << "korrin ran";
    EXPECT_TRUE(outcome.exited) << "killed by signal " << outcome.term_signal;
    EXPECT_EQ(outcome.exit_code, launch_failed);
    EXPECT_EQ(printable(outcome.out), "");
    EXPECT_EQ(printable(outcome.err), printable(line + "\n"));
}

// A failure where standard error cannot carry the line.
inline void expect_silent_failure(const Outcome& outcome) {
    expect_started(outcome);
    EXPECT_FALSE(outcome.report.has_value()) << "korrin ran";
    EXPECT_TRUE(outcome.exited) << "killed by signal " << outcome.term_signal;
    EXPECT_EQ(outcome.exit_code, launch_failed);
    EXPECT_EQ(printable(outcome.out), "");
    EXPECT_EQ(printable(outcome.err), "");
}

inline std::vector<std::string> korrin_argv(const std::string& target, const Tool& tool,
                                            const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{target, "__multicall", tool.name};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

inline std::string exec_failed(const std::string& shown_path, const std::string& error) {
    return "Failed to exec `" + shown_path + "`: " + error;
}

inline const std::string enoent = tests::os_error("No such file or directory", ENOENT);
inline const std::string eacces = tests::os_error("Permission denied", EACCES);
inline const std::string e2big = tests::os_error("Argument list too long", E2BIG);

// A launcher copied into `dir`, with the probe beside it as korrin when asked.
inline std::string install(const std::string& dir, const Tool& tool, bool with_korrin = true,
                           const std::string& name = "") {
    if (!exists(dir)) make_dir(dir);
    std::string path = dir + "/" + (name.empty() ? tool.name : name);
    copy_file(tool.binary, path);
    if (with_korrin) copy_file(probe_binary(), dir + "/korrin");
    return path;
}

inline Launch launch_of(const std::string& path, const std::vector<std::string>& args = {}) {
    Launch launch;
    launch.path = path;
    launch.argv = {path};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.env = {"E2E=1"};
    return launch;
}

// Names parameterised cases after the `name` member of their table row.
struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& row) const {
        return row.param.name;
    }
};

inline std::vector<const Tool*> both_tools() { return {&drelby(), &oskin()}; }

}  // namespace e2e
