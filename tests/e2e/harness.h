// Runs a built launcher under exactly controlled process conditions and
// collects everything it did: exit status, the bytes on standard output and
// standard error, and the report of the probe that stands in for korrin.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files.h"

namespace e2e {

// ---- the programs under test ----------------------------------------------

struct Tool {
    std::string name;    // the tool name built into the launcher
    std::string binary;  // the built launcher
};

const Tool& drelby();
const Tool& oskin();
const std::string& probe_binary();

// ---- what the probe saw ----------------------------------------------------

struct FdFact {
    bool open = false;
    std::string mode;  // "R", "W", "RW"
    bool cloexec = false;
    unsigned long long dev = 0, ino = 0, rdev = 0;
    std::string link;  // readlink of /proc/self/fd/N, empty when unreadable
};

struct ProbeReport {
    pid_t pid = 0;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::array<FdFact, 3> fds;
    std::array<std::array<bool, 3>, 3> shared{};  // shared[i][j], i < j
    std::vector<int> open_fds;
    std::string dispositions;  // index sig-1: D, I, H or ?
    std::string mask;          // index sig-1: 1 blocked, 0 not, ? unknown
};

// ---- how to start the launcher ---------------------------------------------

enum class FdSetup {
    empty_pipe,   // read end of a pipe whose write end is closed
    capture,      // write end of a pipe the harness reads
    closed,
    read_only,    // /dev/null opened for reading only
    broken_pipe,  // write end of a pipe that has no reader
};

struct Launch {
    std::string path;               // handed to execve; unused when exec_fd >= 0
    int exec_fd = -1;               // when set: execveat(exec_fd, "", AT_EMPTY_PATH)
    std::vector<std::string> argv;  // exact; empty means argc == 0
    std::vector<std::string> env;   // exact, PROBE_REPORT is appended
    std::string cwd;                // empty keeps the harness's directory
    int cwd_fd = -1;                // fchdir target, for directories too deep to name
    std::array<FdSetup, 3> fds{FdSetup::empty_pipe, FdSetup::capture, FdSetup::capture};
    std::vector<int> ignored_signals;  // every other signal starts at its default
    std::vector<int> blocked_signals;  // the whole blocked mask
    std::vector<std::pair<int, rlim_t>> soft_limits;
    // Runs in the child first; returns an error text, empty on success.
    std::function<std::string()> before_exec;
    std::string report;      // where the probe's report lands, as the harness sees it
    std::string report_env;  // PROBE_REPORT value, when the child sees another root
};

struct Outcome {
    std::string setup_error;  // the child failed before its execve
    int exec_errno = 0;       // the harness's own execve failed with this
    bool exited = false;
    int exit_code = -1;
    int term_signal = 0;
    bool timed_out = false;
    std::string out, err;
    pid_t pid = 0;
    std::vector<std::string> env;  // the environment that was passed
    std::optional<ProbeReport> report;
};

Outcome run(const Launch& launch);

// Whether a child of this process can make a mount namespace of its own
// (enter_private_mounts); why not otherwise.
bool can_unshare_mounts(std::string* why);

}  // namespace e2e
