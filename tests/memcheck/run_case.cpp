// Runs one failure of the launch sequence under valgrind's memcheck and
// checks that it printed exactly its line, exited with 127, and ended with
// no memcheck error and no heap block left, leaked or still reachable.
//
//   memcheck_run LAUNCHER DRIVER CASE
//
// LAUNCHER is a dynamically linked launcher (memcheck cannot see the heap of
// a static one) built with the tool name drelby; DRIVER is memcheck_driver.
// Exits 77, saying why, when the check cannot run here.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "seccomp.h"
#include "syscalls.h"
#include "os_error.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

constexpr int SKIP = 77;
constexpr int VALGRIND_FOUND_ERRORS = 99;
constexpr int LAUNCH_FAILED = 127;

// What lies beside the launcher copy in its directory.
enum class Beside { nothing, korrin_directory, korrin_not_executable, korrin_wrong_format };

// A failure the launcher meets only when a system call fails on purpose.
enum class Fault { none, readlink_eacces, readlink_enoent };

struct Case {
    const char* name;
    bool driver;  // run memcheck_driver NAME instead of the launcher
    Beside beside;
    Fault fault;
    std::vector<std::string> arguments;
    std::string line;  // "{bin}" stands for the launcher's directory
};

// Arguments for the launcher cases, so that copies of them are made and freed.
const std::vector<std::string> some_arguments{"--help", "", "\xFF\xFE", "-x"};

// valgrind checks the file an execve names itself and hands the error back
// without calling the kernel, as the kernel would have; what is checked here
// is the launcher's way on from there. An execve that the kernel refuses
// after those checks (E2BIG) ends valgrind itself, so that failure is left to
// the end-to-end tests.
const Case cases[] = {
    {"bare_name_not_found", false, Beside::nothing, Fault::none, some_arguments,
     "Failed to exec `korrin`: " + tests::os_error("No such file or directory", ENOENT)},
    {"korrin_is_directory", false, Beside::korrin_directory, Fault::none, some_arguments,
     "Failed to exec `{bin}/korrin`: " + tests::os_error("Permission denied", EACCES)},
    {"korrin_not_executable", false, Beside::korrin_not_executable, Fault::none, some_arguments,
     "Failed to exec `{bin}/korrin`: " + tests::os_error("Permission denied", EACCES)},
    {"korrin_wrong_format", false, Beside::korrin_wrong_format, Fault::none, some_arguments,
     "Failed to exec `{bin}/korrin`: " + tests::os_error("Exec format error", ENOEXEC)},
    {"own_path_unreadable", false, Beside::nothing, Fault::readlink_eacces, some_arguments,
     "current_exe failed: " + tests::os_error("Permission denied", EACCES)},
    {"own_path_missing", false, Beside::nothing, Fault::readlink_enoent, some_arguments,
     "current_exe failed: no /proc/self/exe available. Is /proc mounted?"},
    {"no_directory", true, Beside::nothing, Fault::none, {}, "Failed to determine current executable directory"},
    {"nul_in_path", true, Beside::nothing, Fault::none, {},
     "Executable path contains NUL byte: /opt/kor\0rin\xEF\xBF\xBD"s},
    {"nul_in_argument", true, Beside::nothing, Fault::none, {}, "Argument contains NUL byte"},
    {"memory_exhausted", true, Beside::nothing, Fault::none, {}, "memory exhausted"},
};

std::optional<std::string> find_valgrind() {
    const char* path = std::getenv("PATH");
    std::string_view directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!directories.empty()) {
        const std::size_t colon = directories.find(':');
        const std::string candidate = std::string{directories.substr(0, colon)} + "/valgrind";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        directories.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes, fs::perms mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Control characters and bytes past ASCII shown as escapes, for reports.
std::string printable(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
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

// Makes readlink fail with `error`, but only when asked for 256 bytes: the
// launcher's first read of /proc/self/exe. Valgrind names its mappings with
// readlink too (with 500 and 4096 bytes) and would lose track of the
// launcher's heap if those failed as well.
std::string install_readlink_fault(int error) {
    using namespace e2e;
    return deny({.number = calls::readlink, .argument = calls::readlink_size_argument, .value = 256}, error);
}

struct Run {
    std::string setup_error;  // the child failed before valgrind started
    int status = 0;
    std::string out, err, log;
};

// Starts valgrind on `command` in `cwd`, with an empty environment, standard
// input on /dev/null and its report in a file of its own, so that standard
// error holds only what the program under test wrote.
Run run_under_valgrind(const std::string& valgrind, const std::vector<std::string>& command, const fs::path& work,
                       const fs::path& cwd, Fault fault) {
    // nouserintercepts keeps the launcher's own operator new and delete in
    // place (memcheck still sees the malloc and free under them): valgrind's
    // stand-ins would abort where the launcher's call its new-handler.
    std::vector<std::string> words{valgrind,
                                   "--leak-check=full",
                                   "--show-leak-kinds=all",
                                   "--errors-for-leak-kinds=all",
                                   "--track-origins=yes",
                                   "--soname-synonyms=somalloc=nouserintercepts",
                                   "--error-exitcode=" + std::to_string(VALGRIND_FOUND_ERRORS),
                                   "--suppressions="s + MEMCHECK_SUPPRESSIONS,
                                   "--log-file=" + (work / "valgrind.log").string()};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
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
        auto fail = [&](std::string_view why) {
            (void)!write(report[1], why.data(), why.size());
            _exit(1);
        };
        if (chdir(cwd.c_str()) != 0) fail("chdir failed");
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) fail("redirect failed");
        if (fault == Fault::readlink_eacces || fault == Fault::readlink_enoent) {
            const std::string why = install_readlink_fault(fault == Fault::readlink_eacces ? EACCES : ENOENT);
            if (!why.empty()) fail(why);
        }
        execve(argv[0], argv.data(), envp);
        fail("execve of valgrind failed: "s + std::strerror(errno));
    }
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

// memcheck counts the heap it saw. None at all means it did not see the
// program's allocations (a static build, or lost redirections), so a clean
// summary would prove nothing.
bool saw_balanced_heap(const std::string& log, std::string* why, std::string* usage_text) {
    static const std::regex usage{R"(total heap usage: ([0-9,]+) allocs, ([0-9,]+) frees)"};
    std::smatch match;
    if (!std::regex_search(log, match, usage)) {
        *why = "no heap summary in valgrind's report";
        return false;
    }
    *usage_text = match[0];
    if (match[1] == "0") {
        *why = "memcheck saw no allocation at all";
        return false;
    }
    if (match[1] != match[2]) {
        *why = "allocations and frees differ";
        return false;
    }
    return true;
}

int check(const Case& c, const std::string& valgrind, const std::string& launcher, const std::string& driver) {
    std::error_code ignored;
    const fs::path work = fs::temp_directory_path() / ("memcheck-"s + c.name + "-" + std::to_string(getpid()));
    fs::remove_all(work, ignored);
    const fs::path bin = work / "bin", cwd = work / "cwd";
    fs::create_directories(bin);
    fs::create_directories(cwd);

    std::vector<std::string> command;
    if (c.driver) {
        command = {driver, c.name};
    } else {
        const fs::path copy = bin / "drelby";
        fs::copy_file(launcher, copy);
        command = {copy.string()};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    }
    const fs::path korrin = bin / "korrin";
    switch (c.beside) {
        case Beside::nothing: break;
        case Beside::korrin_directory: fs::create_directory(korrin); break;
        case Beside::korrin_not_executable: write_file(korrin, "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write); break;
        case Beside::korrin_wrong_format: write_file(korrin, "no format the kernel knows\n", fs::perms::owner_all); break;
    }

    const Run run = run_under_valgrind(valgrind, command, work, cwd, c.fault);
    const std::string expected = replace_all(c.line, "{bin}", bin.string()) + "\n";
    int result = 0;
    auto fail = [&](const std::string& what) {
        std::cout << "FAILED: " << what << "\n";
        result = 1;
    };
    if (!run.setup_error.empty()) {
        fs::remove_all(work, ignored);
        if (run.setup_error.starts_with("seccomp")) {
            std::cout << "skipped: this kernel cannot filter system calls (" << run.setup_error << ")\n";
            return SKIP;
        }
        std::cout << "FAILED: " << run.setup_error << "\n";
        return 1;
    }
    // Valgrind's own assertions end its run before the launcher's: there
    // is nothing to judge then (valgrind 3.19 on mips64el, at sigaction).
    const auto at = run.log.find("\nvalgrind: ");
    const std::string line = at == std::string::npos ? "" : run.log.substr(at + 1, run.log.find('\n', at + 1) - at - 1);
    if (line.find("Assertion '") != std::string::npos || line.find("the 'impossible' happened") != std::string::npos) {
        fs::remove_all(work, ignored);
        std::cout << "skipped: valgrind failed by itself on this machine: " << line << "\n";
        return SKIP;
    }
    if (!WIFEXITED(run.status)) {
        fail("ended by signal " + std::to_string(WTERMSIG(run.status)));
    } else if (WEXITSTATUS(run.status) == VALGRIND_FOUND_ERRORS) {
        fail("memcheck found errors or heap blocks left at exit");
    } else if (WEXITSTATUS(run.status) != LAUNCH_FAILED) {
        fail("exit status " + std::to_string(WEXITSTATUS(run.status)) + ", not 127");
    }
    if (run.err != expected) fail("standard error \"" + printable(run.err) + "\", expected \"" + printable(expected) + "\"");
    if (!run.out.empty()) fail("standard output \"" + printable(run.out) + "\", expected nothing");
    std::string why, usage;
    if (!saw_balanced_heap(run.log, &why, &usage)) fail(why);
    if (run.log.find("ERROR SUMMARY: 0 errors") == std::string::npos) fail("valgrind's report counts errors");

    if (result != 0) {
        std::cout << "valgrind's report:\n" << run.log;
    } else {
        std::cout << "ok: \"" << printable(run.err) << "\", status 127, memcheck clean, " << usage << "\n";
    }
    fs::remove_all(work, ignored);
    return result;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::cerr << "usage: memcheck_run LAUNCHER DRIVER CASE\n";
        return 2;
    }
    if (MEMCHECK_SANITIZED) {
        std::cout << "skipped: built with AddressSanitizer, which cannot run under valgrind\n";
        return SKIP;
    }
    const std::optional<std::string> valgrind = find_valgrind();
    if (!valgrind) {
        std::cout << "skipped: valgrind is not installed\n";
        return SKIP;
    }
    for (const Case& c : cases) {
        // Absolute, since valgrind starts in the case's own directory.
        if (argv[3] == std::string_view{c.name})
            return check(c, *valgrind, fs::absolute(argv[1]).string(), fs::absolute(argv[2]).string());
    }
    std::cerr << "unknown case " << argv[3] << "\n";
    return 2;
}
