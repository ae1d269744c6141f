// Running one program under valgrind, for the memcheck runners: where
// valgrind is, how to start it with nothing but what the case sets, and what
// came of the run.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace memcheck {

constexpr int SKIP = 77;
constexpr int VALGRIND_FOUND_ERRORS = 99;
constexpr int LAUNCH_FAILED = 127;

std::optional<std::string> find_valgrind();

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode);

std::string replace_all(std::string text, std::string_view from, std::string_view to);

// Control characters and bytes past ASCII shown as escapes, for reports.
std::string printable(std::string_view bytes);

struct Run {
    std::string setup_error;  // the child failed before valgrind started
    int status = 0;
    std::string out, err, log;
};

// Runs `words` (valgrind, its options, the program and its arguments) in
// `cwd` with exactly `environment`, standard input on /dev/null and
// valgrind's report in work/valgrind.log (its option is added here), so that
// standard error holds only what the program under test wrote.
// `before_exec` runs in the child just before the exec and returns an error
// text, empty on success.
Run run_under_valgrind(std::vector<std::string> words, std::vector<std::string> environment,
                       const std::filesystem::path& work, const std::filesystem::path& cwd,
                       const std::function<std::string()>& before_exec = {});

// The line of valgrind's own failed assertion, which ends its run before
// the program's and leaves nothing to judge; empty when there is none.
std::string valgrind_failed_by_itself(const std::string& log);

}  // namespace memcheck
