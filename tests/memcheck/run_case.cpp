// Runs one failure of the launch sequence under valgrind's memcheck and
// checks that it printed exactly its line, exited with 127, and ended with
// no memcheck error and no heap block left, leaked or still reachable.
//
//   memcheck_run LAUNCHER DRIVER CASE
//
// LAUNCHER is a dynamically linked launcher (memcheck cannot see the heap of
// a static one) built with the tool name drelby and readlink_fault.cpp;
// DRIVER is memcheck_driver.
// Exits 77, saying why, when the check cannot run here.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "beside.hpp"
#include "os_error.h"
#include "valgrind_run.hpp"

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace memcheck;

namespace {

// A failure the launcher meets only when its readlink of /proc/self/exe
// fails on purpose.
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
    const fs::path bin = work / "bin", cwd = work / "cwd", copy = bin / "drelby", fired = work / "fault-fired";
    fs::create_directories(bin);
    fs::create_directories(cwd);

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
                                   "--suppressions="s + MEMCHECK_SUPPRESSIONS};
    if (c.driver) {
        words.insert(words.end(), {driver, c.name});
    } else {
        fs::copy_file(launcher, copy);
        words.push_back(copy.string());
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    }
    place_beside(bin, c.beside);
    std::vector<std::string> environment;
    if (c.fault != Fault::none) {
        const int error = c.fault == Fault::readlink_eacces ? EACCES : ENOENT;
        environment = {"MEMCHECK_READLINK_ERROR=" + std::to_string(error), "MEMCHECK_FAULT_REPORT=" + fired.string()};
    }

    const Run run = run_under_valgrind(words, environment, work, cwd);
    const std::string expected = replace_all(c.line, "{bin}", bin.string()) + "\n";
    int result = 0;
    auto fail = [&](const std::string& what) {
        std::cout << "FAILED: " << what << "\n";
        result = 1;
    };
    if (!run.setup_error.empty()) {
        fs::remove_all(work, ignored);
        std::cout << "FAILED: " << run.setup_error << "\n";
        return 1;
    }
    if (const std::string line = valgrind_failed_by_itself(run.log); !line.empty()) {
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
    // The line alone could come from elsewhere; readlink_fault.cpp says it failed the call.
    if (c.fault != Fault::none && read_file(fired) != "fired\n") fail("the readlink of /proc/self/exe was not failed once");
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
