// private_mounts COMMAND [ARGUMENT...]: runs COMMAND in a mount namespace of
// its own whose mounts are all private, so that whatever it mounts stays
// there. Needs root (CAP_SYS_ADMIN). Exits 125 when the namespace cannot be
// made, saying why, and 126 or 127 when COMMAND cannot be run.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "private_mounts.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: private_mounts COMMAND [ARGUMENT...]\n");
        return 125;
    }
    const std::string error = e2e::enter_private_mounts();
    if (!error.empty()) {
        std::fprintf(stderr, "private_mounts: %s\n", error.c_str());
        return 125;
    }
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "private_mounts: %s: %s\n", argv[1], std::strerror(errno));
    return errno == ENOENT ? 127 : 126;
}
