// The built launchers under parallel load: many client processes at once,
// each starting a launcher one launch after another, every launch's argument
// vector (as the probe standing in for korrin writes it back) and exit status
// checked; then failing launches of many clients onto one standard-error
// pipe, where every message must arrive whole. The test process is a
// subreaper, so that nothing a launch leaves running escapes its count.
//
// Bounded in count and in time: each of LAUNCHER_LOAD_CLIENTS clients
// (default 32) makes LAUNCHER_LOAD_LAUNCHES launches (default 200; the
// failing ones a quarter of that), but starts none after
// LAUNCHER_LOAD_SECONDS (the build's LAUNCHER_LOAD_SECONDS) have passed
// since the first. Natively every launch is made within a few seconds; in
// an emulated guest, where a launch takes milliseconds, the time ends the
// clients' runs first, and the test says how many launches it made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files.h"
#include "os_error.h"

namespace {

using Clock = std::chrono::steady_clock;

int setting(const char* name, int fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    const int parsed = std::atoi(value);
    return parsed > 0 ? parsed : fallback;
}

struct Load {
    int clients = setting("LAUNCHER_LOAD_CLIENTS", 32);
    int launches = setting("LAUNCHER_LOAD_LAUNCHES", 200);
    std::chrono::seconds time{setting("LAUNCHER_LOAD_SECONDS", LOAD_SECONDS)};
    // After the time is up, how long the launches already started may take
    // before the clients are killed: a launch that does not end is a fault.
    std::chrono::seconds grace{60};
};

// ---- one launch, in a client ------------------------------------------------

struct Result {
    int status = -1;  // the exit status, or -1 when it did not exit
    int signal = 0;
    std::string out;
};

// Starts `path` with `argv`, its standard output a pipe read here and its
// standard error `error_fd`, and waits for it.
Result launch(const std::string& path, const std::vector<std::string>& argv, int error_fd) {
    Result result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        result.out = std::string("pipe2: ") + std::strerror(errno);
        return result;
    }
    std::vector<char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(out[1], STDOUT_FILENO) < 0 || dup2(error_fd, STDERR_FILENO) < 0) _exit(125);
        execv(path.c_str(), pointers.data());
        _exit(126);
    }
    close(out[1]);
    if (child < 0) {
        close(out[0]);
        result.out = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got > 0) {
            result.out.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// ---- the clients ------------------------------------------------------------

// What a client checks of its launch number `index`: empty when it was right,
// else what was wrong.
using Check = std::function<std::string(int client, int index, int error_fd)>;

// A client's record at its end, written in one write shorter than PIPE_BUF,
// so that the records of clients ending together never mix.
[[noreturn]] void run_client(int client, int launches, Clock::time_point stop, const Check& check, int error_fd,
                             int record_fd) {
    int done = 0, failed = 0;
    std::string first;
    while (done < launches && Clock::now() < stop) {
        std::string wrong = check(client, done, error_fd);
        ++done;
        if (wrong.empty()) continue;
        if (failed++ == 0) first = "launch " + std::to_string(done - 1) + ": " + wrong;
    }
    std::string record = std::to_string(client) + " " + std::to_string(done) + " " + std::to_string(failed) + " " +
                         e2e::printable(first).substr(0, 400) + "\n";
    const ssize_t ignored = write(record_fd, record.data(), record.size());
    (void)ignored;
    _exit(0);
}

struct Phase {
    int launches = 0;
    int failed = 0;
    int records = 0;
    std::vector<std::string> failures;  // the first failure of every client that had one
    std::string errors;                 // everything on the shared standard-error pipe
    std::vector<std::string> left;      // processes found after the clients ended
    std::vector<int> idle;              // clients that made no launch
    bool killed = false;
    double seconds = 0;
};

// Reads both pipes until every writer has closed them, or until `kill_at`.
bool drain(int error_fd, int record_fd, std::string& errors, std::string& records, Clock::time_point kill_at) {
    std::vector<std::pair<int, std::string*>> open{{error_fd, &errors}, {record_fd, &records}};
    while (!open.empty()) {
        std::vector<pollfd> polls;
        for (const auto& [fd, sink] : open) polls.push_back({fd, POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - Clock::now()).count();
        if (left <= 0) return false;
        if (poll(polls.data(), polls.size(), static_cast<int>(left)) < 0 && errno != EINTR) return false;
        for (std::size_t i = polls.size(); i-- > 0;) {
            if (polls[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = read(polls[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                open[i].second->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    return true;
}

// Every client in a process group of its own, which its launches share: a
// process still in one after its client ended was left behind, and the
// subreaper (this process) gets any whose parent ended.
Phase run_clients(const Load& load, int launches, const std::string& directory, const Check& check) {
    Phase phase;
    int errors[2], records[2];
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 || pipe2(errors, O_CLOEXEC) != 0 || pipe2(records, O_CLOEXEC) != 0) {
        phase.failures.push_back(std::string("set-up: ") + std::strerror(errno));
        return phase;
    }
    const auto started = Clock::now();
    const auto stop = started + load.time;
    std::vector<pid_t> clients;
    for (int client = 0; client < load.clients; ++client) {
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            close(errors[0]);
            close(records[0]);
            if (chdir(directory.c_str()) != 0) _exit(125);
            run_client(client, launches, stop, check, errors[1], records[1]);
        }
        if (pid < 0) break;
        setpgid(pid, pid);
        clients.push_back(pid);
    }
    close(errors[1]);
    close(records[1]);
    std::string record_text;
    if (!drain(errors[0], records[0], phase.errors, record_text, stop + load.grace)) {
        phase.killed = true;
        for (const pid_t pid : clients) kill(-pid, SIGKILL);
    }
    close(errors[0]);
    close(records[0]);
    for (const pid_t pid : clients) waitpid(pid, nullptr, 0);
    phase.seconds = std::chrono::duration<double>(Clock::now() - started).count();

    // Whatever this process may still reap, and whatever still runs in a
    // client's group, was left behind.
    pid_t orphan = 0;
    while ((orphan = waitpid(-1, nullptr, WNOHANG)) > 0) phase.left.push_back("reaped " + std::to_string(orphan));
    for (const pid_t pid : clients)
        if (kill(-pid, SIGKILL) == 0)
            phase.left.push_back("still running in the group of client " + std::to_string(pid));
    while (waitpid(-1, nullptr, 0) > 0) {
    }

    std::size_t at = 0;
    while (at < record_text.size()) {
        const std::size_t end = record_text.find('\n', at);
        int client = 0, done = 0, failed = 0, used = 0;
        const std::string line = record_text.substr(at, end - at);
        if (std::sscanf(line.c_str(), "%d %d %d %n", &client, &done, &failed, &used) >= 3) {
            ++phase.records;
            phase.launches += done;
            phase.failed += failed;
            if (done == 0) phase.idle.push_back(client);
            if (failed > 0)
                phase.failures.push_back("client " + std::to_string(client) + ", " +
                                         line.substr(static_cast<std::size_t>(used)));
        }
        at = end == std::string::npos ? record_text.size() : end + 1;
    }
    return phase;
}

void expect_clean(const Load& load, const Phase& phase, const std::string& what) {
    std::printf("%s: %d launches by %d clients in %.1f s\n", what.c_str(), phase.launches, phase.records,
                phase.seconds);
    EXPECT_FALSE(phase.killed) << what << ": launches still running " << load.grace.count()
                               << " s after the clients' time was up";
    EXPECT_EQ(phase.records, load.clients) << what << ": not every client ended by itself";
    EXPECT_EQ(phase.failed, 0) << what << ": " << testing::PrintToString(phase.failures);
    EXPECT_EQ(phase.left, std::vector<std::string>{}) << what << ": processes left behind";
    EXPECT_EQ(phase.idle, std::vector<int>{}) << what << ": clients that made no launch";
}

// ---- the fixture: the launchers with the probe as korrin, and without ------

class ParallelLoad : public testing::Test {
protected:
    e2e::TempDir tree;
    std::string beside = tree / "with-korrin";  // the launchers and the probe as korrin
    std::string alone = tree / "alone";         // the launchers only
    std::string empty = tree / "empty";         // the clients' working directory: no korrin
    Load load;

    void SetUp() override {
        for (const auto& directory : {beside, alone, empty}) e2e::make_dir(directory);
        for (const auto& directory : {beside, alone}) {
            e2e::copy_file(LOAD_DRELBY, directory + "/drelby");
            e2e::copy_file(LOAD_OSKIN, directory + "/oskin");
        }
        e2e::copy_file(LOAD_PROBE, beside + "/korrin");
    }

    // Launches of `tool` that must reach korrin with the vector they were
    // given: the korrin's path, the marker, the tool name, then every
    // argument, empty and non-UTF-8 ones among them, the last the status the
    // probe is to exit with (every launch another one).
    void launches_reach_korrin(const std::string& tool) {
        const std::string path = beside + "/" + tool;
        const Check check = [&](int client, int index, int error_fd) -> std::string {
            const int status = (client * 7 + index) % 120;
            const std::vector<std::string> argv{
                tool, "client", std::to_string(client), std::to_string(index),
                "",   "--help", "\xff\xfe bytes",       "status=" + std::to_string(status)};
            std::string expected = beside + "/korrin" + '\0' + "__multicall" + '\0' + tool + '\0';
            for (std::size_t i = 1; i < argv.size(); ++i) expected += argv[i] + '\0';
            const Result result = launch(path, argv, error_fd);
            if (result.status == status && result.out == expected) return {};
            return "exit " + std::to_string(result.status) + " (signal " + std::to_string(result.signal) +
                   "), wanted " + std::to_string(status) + "; vector \"" + result.out + "\"";
        };
        const Phase phase = run_clients(load, load.launches, empty, check);
        expect_clean(load, phase, tool);
        EXPECT_EQ(e2e::printable(phase.errors), "") << tool << ": nothing may reach standard error";
    }
};

TEST_F(ParallelLoad, DrelbyLaunchesOfManyClientsEachReachKorrin) { launches_reach_korrin("drelby"); }

TEST_F(ParallelLoad, OskinLaunchesOfManyClientsEachReachKorrin) { launches_reach_korrin("oskin"); }

// With no korrin beside the launchers nor in the working directory, every
// launch fails with the same line, all onto one pipe. The launcher writes
// the message and then its newline, each in one write (shorter than
// PIPE_BUF, so never torn): another launcher's message may come between the
// two, but no message may be cut, lost or repeated.
TEST_F(ParallelLoad, FailingLaunchesOfManyClientsShareOneStandardError) {
    const std::string message = "Failed to exec `korrin`: " + tests::os_error(std::strerror(ENOENT), ENOENT);
    const Check check = [&](int client, int index, int error_fd) -> std::string {
        const std::string tool = (client + index) % 2 == 0 ? "drelby" : "oskin";
        const Result result = launch(alone + "/" + tool, {tool, "failing"}, error_fd);
        if (result.status == 127 && result.out.empty()) return {};
        return tool + ": exit " + std::to_string(result.status) + " (signal " + std::to_string(result.signal) +
               "), wanted 127; on standard output \"" + result.out + "\"";
    };
    const Phase phase = run_clients(load, std::max(1, load.launches / 4), empty, check);
    expect_clean(load, phase, "failing launches");

    std::string messages;
    std::size_t newlines = 0, whole_lines = 0, start = 0;
    for (std::size_t i = 0; i < phase.errors.size(); ++i) {
        if (phase.errors[i] != '\n') {
            messages += phase.errors[i];
            continue;
        }
        ++newlines;
        if (phase.errors.compare(start, i - start, message) == 0 && i - start == message.size()) ++whole_lines;
        start = i + 1;
    }
    std::string wanted;
    for (int i = 0; i < phase.launches; ++i) wanted += message;
    EXPECT_EQ(newlines, static_cast<std::size_t>(phase.launches));
    EXPECT_TRUE(messages == wanted) << "the messages on the pipe are not " << phase.launches << " whole copies of \""
                                    << message << "\": " << e2e::printable(phase.errors.substr(0, 2000));
    std::printf(
        "failing launches: %zu of %zu lines whole, in the others another launcher's message came between a "
        "message and its newline\n",
        whole_lines, newlines);
}

}  // namespace
