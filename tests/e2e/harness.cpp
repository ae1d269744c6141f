/*
 * Runs a program in a forked child under prescribed conditions and gathers its output, its end and
 * the report it leaves in a file. run() prepares descriptors and argument arrays before the fork;
 * run_child() applies the remaining settings and execs, while the parent drains the pipes in
 * collect(), reaps the child and then parses the report. A close-on-exec pipe links the two sides:
 * it closes silently when the exec succeeds and carries an error number and a stage name when a
 * step fails. can_unshare_mounts() uses a similar fork and pipe to try out a private mount
 * namespace.
 */
#include "harness.h"

#include "private_mounts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace e2e {

const Tool& drelby() {
    static const Tool tool{"drelby", E2E_DRELBY};
    return tool;
}

const Tool& oskin() {
    static const Tool tool{"oskin", E2E_OSKIN};
    return tool;
}

const std::string& probe_binary() {
    static const std::string path = E2E_PROBE;
    return path;
}

namespace {

// Throws, so it serves the parent side; the forked child reports through child_fail and must not
// unwind into the test's code.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// One budget for a whole run: reading the pipes and waiting for the exit share the same deadline.
constexpr auto run_timeout = std::chrono::seconds(30);

// ---- report parsing ----

std::optional<ProbeReport> parse_report(const std::string& text) {
    // Each line is a key followed by its values, with byte strings in hex: "arg x6162" appends
    // "ab" to argv. Unknown keys are skipped.
    ProbeReport report;
    std::istringstream lines(text);
    std::string line;
    bool complete = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "pid") {
            words >> report.pid;
        } else if (key == "arg") {
            std::string token;
            words >> token;
            report.argv.push_back(hex_decode(token));
        } else if (key == "env") {
            std::string token;
            words >> token;
            report.env.push_back(hex_decode(token));
        } else if (key == "fd") {
            int fd = 0, open = 0, cloexec = 0;
            std::string mode, link;
            FdFact fact;
            words >> fd >> open >> mode >> cloexec >> fact.dev >> fact.ino >> fact.rdev >> link;
            // The number becomes an array index below, so anything outside 0..2 rejects the whole
            // report.
            if (fd < 0 || fd > 2) return std::nullopt;
            fact.open = open != 0;
            fact.mode = mode;
            fact.cloexec = cloexec != 0;
            fact.link = hex_decode(link);
            report.fds[static_cast<std::size_t>(fd)] = fact;
        } else if (key == "share") {
            int a = 0, b = 0, shared = 0;
            words >> a >> b >> shared;
            // at() checks both indexes; a negative number turns into a huge one in the cast and
            // throws out_of_range as well.
            report.shared.at(static_cast<std::size_t>(a)).at(static_cast<std::size_t>(b)) = shared != 0;
        } else if (key == "open") {
            int fd = 0;
            while (words >> fd) report.open_fds.push_back(fd);
        } else if (key == "sig") {
            words >> report.dispositions;
        } else if (key == "mask") {
            words >> report.mask;
        } else if (key == "end") {
            complete = true;
        }
    }
    // Without the "end" line the writer stopped partway, and a partial report counts as none.
    if (!complete) return std::nullopt;
    return report;
}

std::string read_whole(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // An unreadable file gives an empty string, which parse_report then rejects for lack of "end".
    if (fd < 0) return {};
    std::string text;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// ---- the child side; everything here ends in execve or _exit ----

[[noreturn]] void child_fail(int report_fd, const char* stage, int error, int code) {
    // The message is the error number, a space and the stage, such as "2 execve", which run()
    // splits at the first space.
    char message[256];
    int length = std::snprintf(message, sizeof message, "%d %s", error, stage);
    if (length > 0) {
        ssize_t ignored = write(report_fd, message, static_cast<std::size_t>(length));
        (void)ignored;
    }
    // _exit skips exit handlers and stdio flushing, which would otherwise repeat work inherited
    // from the test process.
    _exit(code);
}

// Filled before the fork. The pointers borrow from the caller's Launch and from strings held by
// run(), which must stay alive and unmodified until the child has its copy of the memory.
struct ChildPlan {
    const Launch* launch;
    std::array<int, 3> sources;  // descriptor to place at 0..2, -1 to close
    std::vector<char*> argv, envp;
    int report_fd;
};

[[noreturn]] void run_child(const ChildPlan& plan) {
    const Launch& launch = *plan.launch;
    int report = plan.report_fd;

    // The test process may have altered dispositions or the mask; start
    // every run from defaults so that only what the case asks for differs.
    for (int sig = 1; sig <= 64; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    // The hook runs while 0..2 are still those of the test process and before the signals and
    // limits of the case apply. Its message goes out with error number 0, so that run() adds no
    // errno text; the 2 added to the size is for the "0 " prefix.
    if (launch.before_exec) {
        std::string error = launch.before_exec();
        if (!error.empty()) {
            ssize_t ignored = write(report, ("0 " + error).data(), error.size() + 2);
            (void)ignored;
            _exit(125);
        }
    }
    // Done before the exec, so a relative launch.path is resolved in the new directory. If both
    // are set, cwd_fd has the last word.
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) child_fail(report, "chdir", errno, 125);
    if (launch.cwd_fd >= 0 && fchdir(launch.cwd_fd) != 0) child_fail(report, "fchdir", errno, 125);

    for (int fd = 0; fd <= 2; ++fd) {
        // run() made sure that 0..2 were occupied, so the sources lie above them and no dup2
        // overwrites one still needed. The copy made by dup2 does not inherit close-on-exec and
        // thus survives the exec.
        int source = plan.sources[static_cast<std::size_t>(fd)];
        if (source < 0) {
            close(fd);
        } else if (dup2(source, fd) != fd) {
            child_fail(report, "dup2", errno, 125);
        }
    }

    // Ignored signals and the blocked mask both carry over through execve, which is how they reach
    // the launcher.
    for (int sig : launch.ignored_signals)
        if (signal(sig, SIG_IGN) == SIG_ERR) child_fail(report, "signal", errno, 125);
    sigset_t mask;
    sigemptyset(&mask);
    for (int sig : launch.blocked_signals) sigaddset(&mask, sig);
    if (sigprocmask(SIG_SETMASK, &mask, nullptr) != 0) child_fail(report, "sigprocmask", errno, 125);

    for (const auto& [resource, value] : launch.soft_limits) {
        // Reading the current limit first keeps the hard limit; a soft value above it makes
        // setrlimit fail.
        rlimit limit{};
        getrlimit(resource, &limit);
        limit.rlim_cur = value;
        if (setrlimit(resource, &limit) != 0) child_fail(report, "setrlimit", errno, 125);
    }

    // Nothing of the test process may leak into the launcher.
    syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);

    // The descriptors above were marked, not closed, so exec_fd and the report pipe still work
    // here. With AT_EMPTY_PATH and an empty path, execveat runs the file behind the descriptor
    // itself.
    if (launch.exec_fd >= 0)
        syscall(SYS_execveat, launch.exec_fd, "", plan.argv.data(), plan.envp.data(), AT_EMPTY_PATH);
    else
        execve(launch.path.c_str(), plan.argv.data(), plan.envp.data());
    // Reached only if the exec failed. Both variants use the stage name "execve", which run()
    // looks for.
    child_fail(report, "execve", errno, 126);
}

int open_checked(const char* path, int flags) {
    int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0) fail(std::string("open ") + path);
    return fd;
}

// Reads the output pipes and the child's setup report until all are closed.
void collect(int out_fd, int err_fd, int report_fd, std::chrono::steady_clock::time_point deadline,
             Outcome& outcome, std::string& child_report) {
    struct Source {
        int fd;
        std::string* sink;
    };
    std::vector<Source> sources;
    if (out_fd >= 0) sources.push_back({out_fd, &outcome.out});
    if (err_fd >= 0) sources.push_back({err_fd, &outcome.err});
    sources.push_back({report_fd, &child_report});

    while (!sources.empty()) {
        // Rebuilt on each round in the order of sources, so that index i means the same pipe in
        // both vectors.
        std::vector<pollfd> polls;
        for (const auto& source : sources) polls.push_back({source.fd, POLLIN, 0});
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A rest below one millisecond truncates to 0 and counts as expired. The killed child is
        // not reaped here; run() does that.
        if (left.count() <= 0) {
            outcome.timed_out = true;
            kill(outcome.pid, SIGKILL);
            break;
        }
        int ready = poll(polls.data(), polls.size(), static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        // Goes from the back so that erasing an entry does not shift those still to be visited.
        // After a poll timeout no revents is set, and the next round finds the deadline passed.
        for (std::size_t i = polls.size(); i-- > 0;) {
            if (polls[i].revents == 0) continue;
            char buffer[65536];
            ssize_t got = read(polls[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sources[i].sink->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // End of file comes once no process holds the write end, so a descendant that
                // inherited it keeps the source open. Read errors other than EINTR also drop the
                // source.
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

}  // namespace

Outcome run(const Launch& launch) {
    // With one of our own 0..2 closed, a pipe could land there and be
    // clobbered when the child arranges its descriptors.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) < 0) fail("open /dev/null");

    Outcome outcome;
    TempDir scratch_dir;  // default home of the report
    std::string report_path = launch.report.empty() ? scratch_dir / "report" : launch.report;
    // Removes a report left at this path earlier, so that what is read afterwards comes from this
    // run.
    unlink(report_path.c_str());

    outcome.env = launch.env;
    // report_env changes what the child is told, while the parent still reads report_path.
    outcome.env.push_back("PROBE_REPORT=" + (launch.report_env.empty() ? report_path : launch.report_env));

    ChildPlan plan{};
    plan.launch = &launch;
    // execve wants mutable char pointers, hence a copy. Neither this vector nor outcome.env may
    // change once their addresses are in the plan.
    std::vector<std::string> argv = launch.argv;
    for (auto& arg : argv) plan.argv.push_back(arg.data());
    plan.argv.push_back(nullptr);
    for (auto& entry : outcome.env) plan.envp.push_back(entry.data());
    plan.envp.push_back(nullptr);

    // Descriptors to be placed at 0..2; all of them close on exec until
    // dup2 puts them in place.
    std::vector<int> to_close;
    int out_read = -1, err_read = -1;
    for (int fd = 0; fd <= 2; ++fd) {
        int source = -1;
        int ends[2];
        switch (launch.fds[static_cast<std::size_t>(fd)]) {
            case FdSetup::closed:
                break;
            case FdSetup::read_only:
                source = open_checked("/dev/null", O_RDONLY);
                break;
            case FdSetup::empty_pipe:
                if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
                // With no writer left, the child reads end of file at once.
                close(ends[1]);
                source = ends[0];
                break;
            case FdSetup::broken_pipe:
                if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
                // With no reader left, a write by the child raises SIGPIPE, or fails with EPIPE if
                // that signal is ignored or blocked.
                close(ends[0]);
                source = ends[1];
                break;
            case FdSetup::capture:
                if (fd == 0) throw std::invalid_argument("standard input cannot be captured");
                if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
                source = ends[1];
                (fd == 1 ? out_read : err_read) = ends[0];
                break;
        }
        plan.sources[static_cast<std::size_t>(fd)] = source;
        if (source >= 0) to_close.push_back(source);
    }
    int report_pipe[2];
    if (pipe2(report_pipe, O_CLOEXEC) != 0) fail("pipe2");
    plan.report_fd = report_pipe[1];

    outcome.pid = fork();
    if (outcome.pid < 0) fail("fork");
    if (outcome.pid == 0) run_child(plan);

    // The parent's copies of the write ends have to go before collect(), which would otherwise
    // wait for an end of file that cannot come before the deadline.
    close(report_pipe[1]);
    for (int fd : to_close) close(fd);
    std::string child_report;
    const auto deadline = std::chrono::steady_clock::now() + run_timeout;
    collect(out_read, err_read, report_pipe[0], deadline, outcome, child_report);
    for (int fd : {out_read, err_read, report_pipe[0]})
        if (fd >= 0) close(fd);

    // The pipes close at exec; a process that then hangs (with all of 0..2
    // closed, nothing is left to read) is still bounded by the deadline.
    int status = 0;
    // Polls with WNOHANG because waitpid takes no timeout. After a kill the loop continues until
    // the child is reaped, so no zombie is left.
    for (;;) {
        const pid_t done = waitpid(outcome.pid, &status, WNOHANG);
        if (done == outcome.pid) break;
        if (done < 0 && errno != EINTR) fail("waitpid");
        if (!outcome.timed_out && std::chrono::steady_clock::now() >= deadline) {
            outcome.timed_out = true;
            kill(outcome.pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    outcome.exited = WIFEXITED(status);
    // A child killed by a signal has exit_code -1 and its signal number in term_signal; after a
    // normal exit term_signal is 0.
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.term_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;

    if (!child_report.empty()) {
        // "2 execve" sets exec_errno to 2, whereas "13 chdir" becomes the setup_error "chdir:
        // Permission denied". A message with number 0 is passed on as it is.
        int error = std::atoi(child_report.c_str());
        std::string stage = child_report.substr(child_report.find(' ') + 1);
        if (stage == "execve")
            outcome.exec_errno = error;
        else
            outcome.setup_error = stage + (error != 0 ? std::string(": ") + std::strerror(error) : "");
    }
    if (exists(report_path)) outcome.report = parse_report(read_whole(report_path));
    // A path given in launch.report lies outside the scratch directory's cleanup, so the file is
    // removed explicitly.
    unlink(report_path.c_str());
    return outcome;
}

// Writes to *why only when the answer is false; the pointer must be valid.
bool can_unshare_mounts(std::string* why) {
    if (geteuid() != 0) {
        *why = "needs root (CAP_SYS_ADMIN) for a private mount namespace";
        return false;
    }
    // Tried in a child, exactly as a launch's child will do it.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
    pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        const std::string error = enter_private_mounts();
        ssize_t ignored = write(ends[1], error.data(), error.size());
        (void)ignored;
        _exit(error.empty() ? 0 : 1);
    }
    close(ends[1]);
    std::string error;
    char buffer[512];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) error.append(buffer, static_cast<std::size_t>(got));
    close(ends[0]);
    int status = 0;
    // Waits only after the pipe has reached end of file, so the child cannot block on a full pipe
    // while the parent waits for it.
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    *why = "no private mount namespace: " + (error.empty() ? std::string("the child died") : error);
    return false;
}

}  // namespace e2e
