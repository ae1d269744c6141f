// Runs a lean launcher, as the build ships it, under valgrind's memcheck on
// one of its failure lines, once for each of a sweep of environment sizes,
// and checks that every run printed exactly that line, exited with 127 and
// made no invalid read or write. memcheck sees no heap in a static program;
// what it sees here is the entry point and the runtime under it: the entry
// point keeps the kernel's stack when the launch's frames fit into the page
// the stack starts in and moves to a stack of its own otherwise
// (launcher/runtime/arch_*.hpp), and valgrind builds the initial stack the
// same way for the same environment, so the sizes make it start on both
// sides of that test.
//
//   launcher_memcheck_lean LAUNCHER CASE
//
// Exits 77, saying why, when the check cannot run here.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "beside.hpp"
#include "os_error.h"
#include "seccomp.h"
#include "syscalls.h"
#include "valgrind_run.hpp"

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace memcheck;

namespace {

struct Case {
    const char* name;
    Beside beside;
    int readlink_error;  // the errno of the first readlink of /proc/self/exe; 0 for none
    std::string line;    // "{bin}" stands for the launcher's directory
};

// The lines a command line or a failed system call can bring about. The
// NUL-byte lines and a path without a directory cannot come from outside,
// and memory runs out only where the kernel refuses the mapping valgrind
// makes for the launcher: the end-to-end tests cover those.
const Case cases[] = {
    {"bare_name_not_found", Beside::nothing, 0,
     "Failed to exec `korrin`: " + tests::os_error("No such file or directory", ENOENT)},
    {"korrin_is_directory", Beside::korrin_directory, 0,
     "Failed to exec `{bin}/korrin`: " + tests::os_error("Permission denied", EACCES)},
    {"korrin_not_executable", Beside::korrin_not_executable, 0,
     "Failed to exec `{bin}/korrin`: " + tests::os_error("Permission denied", EACCES)},
    {"korrin_wrong_format", Beside::korrin_wrong_format, 0,
     "Failed to exec `{bin}/korrin`: " + tests::os_error("Exec format error", ENOEXEC)},
    {"own_path_unreadable", Beside::nothing, EACCES,
     "current_exe failed: " + tests::os_error("Permission denied", EACCES)},
    {"own_path_missing", Beside::nothing, ENOENT,
     "current_exe failed: no /proc/self/exe available. Is /proc mounted?"},
};

// From nothing to a whole page, in steps of 256 bytes: the stack's start
// moves down with the environment's size, so it lands at 17 places spread
// over its page, in both halves of it whatever else the stack holds.
constexpr std::size_t PAD_STEP = 256;
constexpr std::size_t PAD_MOST = 4096;

// What one run came to: empty when it was as expected.
struct Outcome {
    std::string failure;
    std::string log;
    bool skip = false;
};

// On 64-bit POWER valgrind takes every return (blr) for the end of a call
// and marks the 288 bytes below the stack pointer, which the ABI leaves to
// the callee, undefined there. The registers a function keeps are saved
// into those bytes by the ABI's out-of-line save routines (_savegpr0_N:
// the stores, then blr), which GCC calls when it optimises for size, as the
// lean launchers are; the function makes its frame over them afterwards.
// So memcheck takes every register such a function restores for undefined,
// and all that is computed from it: hundreds of reports in every run, none
// of them a read the program makes of memory it did not write. There the
// runs check what memcheck still can: every read and write's address.
#if defined(__powerpc64__)
constexpr bool VALUES_CHECKED = false;
#else
constexpr bool VALUES_CHECKED = true;
#endif

Outcome run_once(const Case& c, const std::string& valgrind, const fs::path& launcher, const fs::path& work,
                 std::size_t pad) {
    const fs::path bin = work / "bin", cwd = work / "cwd";
    const std::vector<std::string> words{valgrind, "--leak-check=no",
                                         VALUES_CHECKED ? "--undef-value-errors=yes" : "--undef-value-errors=no",
                                         "--error-exitcode=" + std::to_string(VALGRIND_FOUND_ERRORS),
                                         (bin / launcher.filename()).string(), "--help", "", "\xFF\xFE"};
    const std::vector<std::string> environment{"PAD=" + std::string(pad, 'p')};

    // The fault goes to the kernel's readlink of 256 bytes, the launcher's
    // first; valgrind's own are of 500 and 4096 bytes. A supervisor
    // answers it, so that the run tells whether the fault fired.
    std::optional<e2e::Supervisor> supervisor;
    if (c.readlink_error != 0)
        supervisor.emplace(e2e::Trap{e2e::calls::readlink, e2e::calls::readlink_size_argument, 256},
                           std::vector{e2e::Answer::fail_with(c.readlink_error)});
    const Run run =
        run_under_valgrind(words, environment, work, cwd, supervisor ? supervisor->installer() : nullptr);
    const int faults = supervisor ? supervisor->finish() : 0;

    Outcome outcome{.failure = "", .log = run.log};
    auto fail = [&](const std::string& what) { outcome.failure += "  " + what + "\n"; };
    if (!run.setup_error.empty()) {
        outcome.skip = run.setup_error.starts_with("seccomp");
        fail(outcome.skip ? "this kernel cannot filter system calls (" + run.setup_error + ")" : run.setup_error);
        return outcome;
    }
    if (const std::string line = valgrind_failed_by_itself(run.log); !line.empty()) {
        outcome.skip = true;
        fail("valgrind failed by itself on this machine: " + line);
        return outcome;
    }
    // Since 3.27 valgrind answers a readlink of /proc/self/exe itself, and
    // no fault reaches a static launcher's; memcheck.own_path_* reach the
    // line with the dynamic launcher.
    if (c.readlink_error != 0 && faults == 0 && run.err.starts_with("Failed to exec `")) {
        outcome.skip = true;
        fail("this valgrind answers the readlink of /proc/self/exe without the kernel, so no fault reaches it");
        return outcome;
    }
    const std::string expected = replace_all(c.line, "{bin}", bin.string()) + "\n";
    if (!WIFEXITED(run.status)) {
        fail("ended by signal " + std::to_string(WTERMSIG(run.status)));
    } else if (WEXITSTATUS(run.status) == VALGRIND_FOUND_ERRORS) {
        fail("memcheck found errors");
    } else if (WEXITSTATUS(run.status) != LAUNCH_FAILED) {
        fail("exit status " + std::to_string(WEXITSTATUS(run.status)) + ", not 127");
    }
    if (run.err != expected) fail("standard error \"" + printable(run.err) + "\", expected \"" + printable(expected) + "\"");
    if (!run.out.empty()) fail("standard output \"" + printable(run.out) + "\", expected nothing");
    if (c.readlink_error != 0 && faults != 1) fail("the fault fired " + std::to_string(faults) + " times, not once");
    if (run.log.find("ERROR SUMMARY: 0 errors") == std::string::npos) fail("valgrind's report counts errors");
    return outcome;
}

int check(const Case& c, const std::string& valgrind, const fs::path& launcher) {
    std::error_code ignored;
    const fs::path work = fs::temp_directory_path() / ("memcheck-lean-"s + c.name + "-" + std::to_string(getpid()));
    fs::remove_all(work, ignored);
    fs::create_directories(work / "bin");
    fs::create_directories(work / "cwd");
    fs::copy_file(launcher, work / "bin" / launcher.filename());
    place_beside(work / "bin", c.beside);

    int failed = 0;
    std::string first_log;
    for (std::size_t pad = 0; pad <= PAD_MOST; pad += PAD_STEP) {
        const Outcome outcome = run_once(c, valgrind, launcher, work, pad);
        if (outcome.skip) {
            fs::remove_all(work, ignored);
            std::cout << "skipped:" << outcome.failure.substr(1);
            return SKIP;
        }
        if (outcome.failure.empty()) continue;
        std::cout << "FAILED with PAD of " << pad << " bytes:\n" << outcome.failure;
        if (failed++ == 0) first_log = outcome.log;
    }
    fs::remove_all(work, ignored);
    const std::size_t runs = PAD_MOST / PAD_STEP + 1;
    if (failed != 0) {
        std::cout << failed << " of " << runs << " runs failed; valgrind's report of the first:\n" << first_log;
        return 1;
    }
    std::cout << "ok: \"" << printable(replace_all(c.line, "{bin}", (work / "bin").string())) << "\", status 127, "
              << (VALUES_CHECKED ? "memcheck clean" : "memcheck clean (addresses only)") << ", with PAD of 0 to "
              << PAD_MOST << " bytes in " << runs << " runs\n";
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: launcher_memcheck_lean LAUNCHER CASE\n";
        return 2;
    }
    const std::optional<std::string> valgrind = find_valgrind();
    if (!valgrind) {
        std::cout << "skipped: valgrind is not installed\n";
        return SKIP;
    }
    for (const Case& c : cases) {
        // Absolute, since valgrind starts in the case's own directory.
        if (argv[2] == std::string_view{c.name}) return check(c, *valgrind, fs::absolute(argv[1]));
    }
    std::cerr << "unknown case " << argv[2] << "\n";
    return 2;
}
