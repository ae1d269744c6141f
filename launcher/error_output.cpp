#include "error_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "launch_error.hpp"
#include "messages.hpp"

namespace {

// False when the write failed for a reason other than EBADF. A write that
// takes nothing (an odd device or FUSE file) would be retried forever, so it
// counts as a failure too.
bool write_all(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t written = write(STDERR_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno == EBADF;
        }
        if (written == 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

void write_error_line(std::string_view message) noexcept {
    constexpr std::string_view NEWLINE = "\n";
    if (write_all(message)) write_all(NEWLINE);
}

void exit_quietly_out_of_memory() { _exit(EXIT_LAUNCH_FAILED); }

void exit_reporting_out_of_memory() {
    write_error_line(literal(MEMORY_EXHAUSTED));
    _exit(EXIT_LAUNCH_FAILED);
}

void exit_reporting_internal_error(const char* what) {
    if (write_all(literal(INTERNAL_ERROR_PREFIX))) write_error_line(std::string_view{what, std::strlen(what)});
    _exit(EXIT_LAUNCH_FAILED);
}
