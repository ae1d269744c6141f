/*
 * Starts one command under valgrind in a forked child and collects its wait status, its output and
 * valgrind's log. Text arrives over a close-on-exec pipe only when the child could not get as far
 * as a successful execve, and it becomes setup_error. The parent drains that pipe first, then
 * reaps the child, and reads the output files last, because they are complete only once the child
 * has ended. The text helpers prepare expected lines and make captured bytes fit for a report.
 */
#include "valgrind_run.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace memcheck {

std::optional<std::string> find_valgrind() {
    const char* path = std::getenv("PATH");
    std::string_view directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    // For "/a:/b" the colon is at 2, so "/a/valgrind" is tried and three characters are dropped,
    // leaving "/b". There find gives npos, and the break must come before npos + 1, which wraps to
    // 0 and would repeat the same entry for ever.
    while (!directories.empty()) {
        const std::size_t colon = directories.find(':');
        const std::string candidate = std::string{directories.substr(0, colon)} + "/valgrind";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        directories.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes, fs::perms mode) {
    // The stream is a temporary, flushed and closed at the end of this statement, so the mode set
    // next may even forbid writing.
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
    // again. `from` must not be empty, since it would match without end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string printable(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A backslash is escaped as well (\x5C), so that a real line feed, shown as \x0A, differs
        // from those four characters in the input.
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            shown += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        }
    }
    return shown;
}

Run run_under_valgrind(std::vector<std::string> words, std::vector<std::string> environment, const fs::path& work,
                       const fs::path& cwd, const std::function<std::string()>& before_exec) {
    // Directly behind valgrind's own name, as options after the program would go to the program.
    // It must precede the loop below, because inserting moves strings whose addresses argv keeps.
    words.insert(words.begin() + 1, "--log-file=" + (work / "valgrind.log").string());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string out = work / "stdout", err = work / "stderr";

    // Carries a setup error out of the child; closed by a successful exec.
    int report[2];
    Run run;
    if (pipe2(report, O_CLOEXEC) != 0) {
        run.setup_error = "pipe failed";
        return run;
    }
    const pid_t child = fork();
    if (child < 0) {
        run.setup_error = "fork failed";
        return run;
    }
    if (child == 0) {
        // Leaves with _exit, so that the stdio buffers copied from the parent are not flushed a
        // second time.
        auto fail = [&](std::string_view why) {
            (void)!write(report[1], why.data(), why.size());
            _exit(1);
        };
        // From here relative paths start at `cwd`, while the parent reads from its own directory,
        // so `work` has to be absolute.
        if (chdir(cwd.c_str()) != 0) fail("chdir failed");
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) fail("redirect failed");
        if (before_exec) {
            const std::string why = before_exec();
            if (!why.empty()) fail(why);
        }
        execve(argv[0], argv.data(), envp.data());
        fail("execve of valgrind failed: "s + std::strerror(errno));
    }
    // With its own write end still open, the parent would never read end of file below.
    close(report[1]);
    char buffer[256];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        run.setup_error.append(buffer, static_cast<std::size_t>(n));
    }
    close(report[0]);
    while (waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
    }
    run.out = read_file(out);
    run.err = read_file(err);
    run.log = read_file(work / "valgrind.log");
    return run;
}

// valgrind 3.19 on mips64el, at sigaction, for one.
std::string valgrind_failed_by_itself(const std::string& log) {
    const auto at = log.find("\nvalgrind: ");
    // Starts behind the line feed that `at` points to. Only the first such line is examined, and a
    // last line without a line feed is taken whole, since substr clamps the length.
    const std::string line = at == std::string::npos ? "" : log.substr(at + 1, log.find('\n', at + 1) - at - 1);
    if (line.find("Assertion '") != std::string::npos || line.find("the 'impossible' happened") != std::string::npos)
        return line;
    return "";
}

}  // namespace memcheck
