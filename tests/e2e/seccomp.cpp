#include "seccomp.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "syscalls.h"

namespace e2e {
namespace {

constexpr unsigned ret_errno(int error) {
    return SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA);
}

// Loads a filter that gives `action` to the calls `traps` names and allows
// every other call. Returns the notification descriptor when `flags` asks
// for one, 0 otherwise, -1 with errno on failure.
int load_filter(const std::vector<Trap>& traps, unsigned action, unsigned flags) {
    std::vector<sock_filter> filter{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls::audit_arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // One block per trap, which ends in the action or falls through to the
    // next block. An argument is compared as its two 32-bit halves, low
    // then high. Each argument is a 64-bit word in the machine's byte order,
    // so the low half comes first on a little-endian machine and second on a
    // big-endian one; a 32-bit process's arguments are zero-extended.
    constexpr unsigned low_half = std::endian::native == std::endian::little ? 0 : 4;
    for (const Trap& trap : traps) {
        const auto number = static_cast<unsigned>(trap.number);
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        if (trap.argument >= 0) {
            const auto word = static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * static_cast<unsigned>(trap.argument));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 5));
            filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, word + low_half));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(trap.value), 0, 3));
            filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, word + 4 - low_half));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(trap.value >> 32), 0, 1));
        } else {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    return static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program));
}

// One byte of data with room for a descriptor beside it.
struct DescriptorMessage {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};

    DescriptorMessage() {
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

bool send_descriptor(int socket, int fd) {
    DescriptorMessage message;
    cmsghdr* header = CMSG_FIRSTHDR(&message.header);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return sendmsg(socket, &message.header, 0) == 1;
}

// The descriptor sent over `socket`, or -1 once the other end is gone.
int receive_descriptor(int socket) {
    DescriptorMessage message;
    ssize_t got;
    do got = recvmsg(socket, &message.header, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    cmsghdr* header = got > 0 ? CMSG_FIRSTHDR(&message.header) : nullptr;
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

}  // namespace

std::string deny(Trap trap, int error) {
    if (load_filter({trap}, ret_errno(error), 0) < 0)
        return std::string("seccomp filter refused: ") + std::strerror(errno);
    return "";
}

Supervisor::Supervisor(std::vector<Trap> traps, Policy policy) : traps_(std::move(traps)), policy_(std::move(policy)) {
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets_) != 0)
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    thread_ = std::thread([this] { supervise(); });
}

Supervisor::Supervisor(Trap trap, std::vector<Answer> answers)
    : Supervisor({trap}, [answers = std::move(answers), call = std::size_t{0}](int, pid_t) mutable {
          return call < answers.size() ? answers[call++] : Answer::let_through();
      }) {}

Supervisor::~Supervisor() { finish(); }

std::function<std::string()> Supervisor::installer() {
    return [this]() -> std::string {
        int listener = load_filter(traps_, SECCOMP_RET_USER_NOTIF, SECCOMP_FILTER_FLAG_NEW_LISTENER);
        if (listener < 0) return std::string("seccomp filter refused: ") + std::strerror(errno);
        bool sent = send_descriptor(sockets_[1], listener);
        close(listener);
        return sent ? "" : "sending the seccomp listener failed";
    };
}

int Supervisor::finish() {
    if (thread_.joinable()) {
        // The child's copy of this end is gone with the child; closing ours
        // ends the wait of a thread that never got a listener.
        close(sockets_[1]);
        thread_.join();
        close(sockets_[0]);
    }
    return calls_.load();
}

void Supervisor::supervise() {
    int listener = receive_descriptor(sockets_[0]);
    if (listener < 0) return;

    seccomp_notif_sizes sizes{};
    if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) {
        close(listener);
        return;
    }
    // The kernel's structures may be larger than this program's headers say.
    std::vector<unsigned char> request_buffer(std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
    std::vector<unsigned char> response_buffer(
        std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
    auto* request = reinterpret_cast<seccomp_notif*>(request_buffer.data());
    auto* response = reinterpret_cast<seccomp_notif_resp*>(response_buffer.data());

    for (;;) {
        pollfd ready{listener, POLLIN, 0};
        if (poll(&ready, 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) break;  // every filtered process is gone
        std::fill(request_buffer.begin(), request_buffer.end(), 0);
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0) {
            if (errno == EINTR || errno == ENOENT) continue;  // ENOENT: the caller died meanwhile
            break;
        }
        calls_.fetch_add(1);
        const Answer answer = policy_(request->data.nr, static_cast<pid_t>(request->pid));
        std::fill(response_buffer.begin(), response_buffer.end(), 0);
        response->id = request->id;
        switch (answer.kind) {
        case Answer::go_ahead:
            response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            break;
        case Answer::fail:
            response->error = -static_cast<int>(answer.value);
            break;
        case Answer::pretend:
            response->val = answer.value;
            break;
        }
        // ENOENT: the caller was killed while waiting; nothing to answer.
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, response);
    }
    close(listener);
}

}  // namespace e2e
