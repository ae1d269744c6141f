/*
 * Checks the message exec_target returns when the process is not replaced. NUL bytes are looked
 * for in the path first, then in the arguments, and an errno from the exec is reported only when
 * both pass.
 */
#include "launch.hpp"
#include "os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Temporary strings passed here live until the end of the calling full expression, which includes
// the exec_target call around it.
std::vector<ExecArgument> arguments_of(const std::vector<std::string>& strings) {
    std::vector<ExecArgument> arguments;
    for (const std::string& bytes : strings) arguments.push_back(ExecArgument::from_bytes(bytes));
    return arguments;
}

// Every case fails before or inside execv, so the test process survives.
TEST(ExecTarget, RefusesNulBytesBeforeExec) {
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> arguments;
        std::string message;
    };
    // The first case has a NUL in both places, which settles the order. Its message keeps the
    // path's NUL but shows the invalid byte FF as U+FFFD.
    const Case cases[] = {
        {"nul_in_path_wins_over_arguments", "/opt/kor\0rin\xFF"s, {"__multicall", "a\0b"s},
         "Executable path contains NUL byte: /opt/kor\0rin\xEF\xBF\xBD"s},
        {"nul_in_later_argument", "/nonexistent/korrin", {"__multicall", "tool", "ok", "x\0"s},
         "Argument contains NUL byte"},
        {"nul_alone", "/nonexistent/korrin", {"\0"s}, "Argument contains NUL byte"},
    };
    for (const Case& c : cases) EXPECT_EQ(exec_target(c.path, arguments_of(c.arguments)).message, c.message) << c.name;
}

TEST(ExecTarget, ReportsExecFailureWithPathAndErrno) {
    EXPECT_EQ(exec_target("/nonexistent/dir/korrin", arguments_of({"__multicall", "tool"})).message,
              "Failed to exec `/nonexistent/dir/korrin`: " + tests::os_error("No such file or directory", ENOENT));
    // The root directory exists but is no regular file, so execve refuses it with EACCES, whoever
    // runs the test.
    EXPECT_EQ(exec_target("/", {}).message, "Failed to exec `/`: " + tests::os_error("Permission denied", EACCES));
}

}  // namespace
