// Stand-in for korrin in the end-to-end tests. It records what the process
// was handed by the exec call and writes it to the file named by the
// environment variable PROBE_REPORT, one fact per line:
//
//   pid <n>
//   arg x<hex>                      once per argv element, in order
//   env x<hex>                      once per environ entry, in order
//   fd <n> <open> <mode> <cloexec> <dev> <ino> <rdev> x<hex of link text>
//   share <i> <j> <0|1>             for each pair of open descriptors 0..2
//   open <n> <n> ...                every open descriptor
//   sig <64 chars>                  D default, I ignore, H handler, ? unknown
//   mask <64 chars>                 1 blocked, 0 not, ? unknown
//   end
//
// Everything about descriptors is collected before the report file is
// opened, and without opening anything, so the report file itself never
// shows up in the facts. It is linked statically so that it also runs in a
// bare chroot.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

extern char** environ;

namespace {

constexpr int exit_ran = 42;  // tells the harness that the probe itself ran
constexpr int max_fd_scanned = 4096;

void add(std::string& out, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) out.append(part);
}

std::string hex(const char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "x";
    for (std::size_t i = 0; i < size; ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string hex(const char* text) { return hex(text, std::char_traits<char>::length(text)); }

// Tests may lower these limits to provoke the launcher; the probe gets the
// hard limit back so that writing the report cannot fail because of them.
void restore_limits() {
    for (int resource : {RLIMIT_AS, RLIMIT_NOFILE, RLIMIT_STACK}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(resource, &limit);
        }
    }
}

std::string describe_fd(int fd) {
    std::string line;
    add(line, {"fd ", std::to_string(fd)});
    int fd_flags = fcntl(fd, F_GETFD);
    if (fd_flags < 0) {
        line += " 0 - 0 0 0 0 x";
        return line;
    }
    int fl_flags = fcntl(fd, F_GETFL);
    const char* mode = "?";
    switch (fl_flags & O_ACCMODE) {
        case O_RDONLY: mode = "R"; break;
        case O_WRONLY: mode = "W"; break;
        case O_RDWR: mode = "RW"; break;
    }
    struct stat st {};
    fstat(fd, &st);
    char link[4096];
    std::string proc_path;
    add(proc_path, {"/proc/self/fd/", std::to_string(fd)});
    ssize_t length = readlink(proc_path.c_str(), link, sizeof link);
    if (length < 0) length = 0;
    add(line, {" 1 ", mode, (fd_flags & FD_CLOEXEC) ? " 1 " : " 0 ", std::to_string(st.st_dev), " ",
               std::to_string(st.st_ino), " ", std::to_string(st.st_rdev), " ",
               hex(link, static_cast<std::size_t>(length))});
    return line;
}

// Two descriptors share one open file description exactly when a status
// flag set through one shows through the other.
bool share_description(int a, int b) {
    int flags_a = fcntl(a, F_GETFL);
    int flags_b = fcntl(b, F_GETFL);
    if (flags_a < 0 || flags_b < 0) return false;
    if (fcntl(a, F_SETFL, flags_a ^ O_NONBLOCK) < 0) return false;
    bool shared = ((fcntl(b, F_GETFL) ^ flags_b) & O_NONBLOCK) != 0;
    fcntl(a, F_SETFL, flags_a);
    return shared;
}

std::string dispositions() {
    std::string out;
    for (int sig = 1; sig <= 64; ++sig) {
        struct sigaction action {};
        if (sigaction(sig, nullptr, &action) != 0)
            out += '?';
        else if (action.sa_handler == SIG_DFL)
            out += 'D';
        else if (action.sa_handler == SIG_IGN)
            out += 'I';
        else
            out += 'H';
    }
    return out;
}

std::string blocked_mask() {
    sigset_t set;
    sigemptyset(&set);
    if (sigprocmask(SIG_BLOCK, nullptr, &set) != 0) return std::string(64, '?');
    std::string out;
    for (int sig = 1; sig <= 64; ++sig) {
        int member = sigismember(&set, sig);
        out += member < 0 ? '?' : member ? '1' : '0';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    restore_limits();

    std::string report;
    add(report, {"pid ", std::to_string(getpid()), "\n"});
    for (int i = 0; i < argc; ++i) add(report, {"arg ", hex(argv[i]), "\n"});
    for (char** entry = environ; *entry != nullptr; ++entry) add(report, {"env ", hex(*entry), "\n"});
    for (int fd = 0; fd <= 2; ++fd) add(report, {describe_fd(fd), "\n"});
    for (int a = 0; a <= 2; ++a)
        for (int b = a + 1; b <= 2; ++b)
            if (fcntl(a, F_GETFD) >= 0 && fcntl(b, F_GETFD) >= 0)
                add(report, {"share ", std::to_string(a), " ", std::to_string(b),
                             share_description(a, b) ? " 1\n" : " 0\n"});
    report += "open";
    for (int fd = 0; fd < max_fd_scanned; ++fd)
        if (fcntl(fd, F_GETFD) >= 0) add(report, {" ", std::to_string(fd)});
    add(report, {"\nsig ", dispositions(), "\nmask ", blocked_mask(), "\nend\n"});

    const char* path = std::getenv("PROBE_REPORT");
    if (path == nullptr) return 3;
    int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return 4;
    const char* data = report.data();
    std::size_t left = report.size();
    while (left > 0) {
        ssize_t written = write(out, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return 5;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    close(out);
    return exit_ran;
}
