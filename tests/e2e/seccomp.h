// Seccomp filters that make chosen system calls of a launched program fail.
//
// Both kinds are installed in the harness's child just before it executes the
// launcher (Launch::before_exec), after PR_SET_NO_NEW_PRIVS, so they survive
// the exec. Everything the child does after before_exec is subject to them
// too: the harness itself then only calls dup2, signal, sigprocmask,
// setrlimit, chdir, close_range and execve or execveat.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// How the supervisor answers one call.
struct Answer {
    enum Kind { go_ahead, fail, pretend } kind;
    long value;  // the errno for fail, the result for pretend

    static Answer fail_with(int error) { return {fail, error}; }
    // Reports `result` as the call's return value without making the call.
    static Answer succeed_with(long result) { return {pretend, result}; }
    static Answer let_through() { return {go_ahead, 0}; }
};

// Which calls a filter takes: every call of `number`, or, when `argument`
// is set (0 to 5), only those whose argument of that index is `value`.
struct Trap {
    int number;
    int argument = -1;
    std::uint64_t value = 0;
};

// Every later call that `trap` names fails with `error`. Returns an error
// text, empty on success (the shape of Launch::before_exec).
std::string deny(Trap trap, int error);

// A filter cannot count calls or remember what came before, so this one
// hands each trapped call to a thread of the test process, which answers it.
class Supervisor {
public:
    // Decides the answer to each call, in the order they come; `pid` is the
    // caller's.
    using Policy = std::function<Answer(int number, pid_t pid)>;

    Supervisor(std::vector<Trap> traps, Policy policy);
    // The n-th trapped call gets answers[n-1]; every later one goes ahead.
    Supervisor(Trap trap, std::vector<Answer> answers);
    ~Supervisor();
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    // For Launch::before_exec: installs the filter in the child and hands
    // its notification descriptor to the supervising thread.
    std::function<std::string()> installer();

    // After the run: waits for the thread and returns how many calls it
    // answered.
    int finish();

private:
    void supervise();

    std::vector<Trap> traps_;
    Policy policy_;
    int sockets_[2] = {-1, -1};  // [0] the thread's end, [1] the child's
    std::atomic<int> calls_{0};
    std::thread thread_;
};

}  // namespace e2e
