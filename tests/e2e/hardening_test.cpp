// The launcher's process once its start-up is done, seen through
// /proc/<pid>/maps while it waits in its first system call of its own (the
// poll of descriptors 0-2): what relocation wrote is read-only again (RELRO
// applied, not just marked), no mapping is both writable and executable,
// and the stack is not executable. The lean launchers' stack canary is the
// kernel's random bytes (AT_RANDOM) with the lowest byte zero, and lies in
// that read-only memory.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "checks.h"
#include "seccomp.h"
#include "syscalls.h"

namespace e2e {
namespace {

struct Range {
    std::uint64_t start = 0, end = 0;
};

// What the test needs of the launcher's file: its RELRO segment, and
// whether its addresses are offsets from where it is loaded (a
// position-independent file) or the addresses themselves (a static file
// without PIE, which some C libraries can only start).
struct Image {
    Range relro;  // empty when the file has none
    bool position_independent = true;
};

template <typename Header, typename Segment>
Image image_of(std::ifstream& file) {
    Header header{};
    file.seekg(0);
    file.read(reinterpret_cast<char*>(&header), sizeof header);
    Image image{{}, header.e_type == ET_DYN};
    for (int i = 0; file && i < header.e_phnum; ++i) {
        Segment segment{};
        file.seekg(static_cast<std::streamoff>(header.e_phoff + static_cast<std::uint64_t>(i) * header.e_phentsize));
        file.read(reinterpret_cast<char*>(&segment), sizeof segment);
        if (segment.p_type == PT_GNU_RELRO) image.relro = {segment.p_vaddr, segment.p_vaddr + segment.p_memsz};
    }
    return image;
}

// A 32-bit launcher has 32-bit ELF headers.
Image image_of(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char ident[EI_NIDENT] = {};
    file.read(reinterpret_cast<char*>(ident), sizeof ident);
    if (ident[EI_CLASS] == ELFCLASS32) return image_of<Elf32_Ehdr, Elf32_Phdr>(file);
    return image_of<Elf64_Ehdr, Elf64_Phdr>(file);
}

struct Mapping {
    std::uint64_t start = 0, end = 0, offset = 0, inode = 0;
    std::string permissions, name;
};

// `size` bytes of the memory of `pid` at `address`; empty when unreadable.
std::string memory_of(pid_t pid, std::uint64_t address, std::size_t size) {
    std::string bytes(size, '\0');
    const int fd = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    if (fd < 0) return {};
    // pread64: an address in the upper half of a 32-bit space (where an
    // i386 process's stack lies) is past what a 32-bit off_t holds.
    const ssize_t got = pread64(fd, bytes.data(), size, static_cast<off64_t>(address));
    close(fd);
    return got == static_cast<ssize_t>(size) ? bytes : std::string{};
}

// The canary start-up derives from the process's AT_RANDOM bytes: a word
// of them, the size of an auxiliary vector's entries' members too.
std::string expected_canary(pid_t pid) {
    std::ifstream auxv("/proc/" + std::to_string(pid) + "/auxv", std::ios::binary);
    std::uintptr_t entry[2] = {0, 0};
    while (auxv.read(reinterpret_cast<char*>(entry), sizeof entry) && entry[0] != AT_NULL) {
        if (entry[0] != AT_RANDOM) continue;
        std::string canary = memory_of(pid, entry[1], sizeof(std::uintptr_t));
        if (!canary.empty()) canary[0] = '\0';
        return canary;
    }
    return {};
}

std::vector<Mapping> mappings_of(pid_t pid) {
    std::vector<Mapping> mappings;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        Mapping m;
        char dash = 0;
        std::string device;
        fields >> std::hex >> m.start >> dash >> m.end >> m.permissions >> m.offset >> device >> std::dec >> m.inode;
        std::getline(fields >> std::ws, m.name);
        mappings.push_back(m);
    }
    return mappings;
}

// What the addresses of the file with inode `inode` are relative to:
// where the kernel mapped its start (0 if nowhere), or 0 for a file whose
// addresses are absolute.
std::uint64_t load_base(const std::vector<Mapping>& mappings, ino_t inode, const Image& image) {
    if (!image.position_independent) return 0;
    for (const Mapping& m : mappings) {
        if (m.inode == inode && m.offset == 0) return m.start;
    }
    return 0;
}

// The pages of size `page` wholly inside `segment` of an image loaded at
// `base`, which are the ones the loader protects.
Range whole_pages(std::uint64_t base, Range segment, std::uint64_t page) {
    return {(base + segment.start) & ~(page - 1), (base + segment.end) & ~(page - 1)};
}

TEST(Hardening, RelroIsAppliedAndNothingWritableRuns) {
    for (const Tool* tool : both_tools()) {
        SCOPED_TRACE(tool->name);
        TempDir dir;
        const std::string launcher = install(dir / "bin", *tool);
        const Image image = image_of(launcher);
        const Range relro = image.relro;
        ASSERT_LT(relro.start, relro.end) << "the launcher has no RELRO segment";
        struct stat file {};
        ASSERT_EQ(stat(launcher.c_str(), &file), 0);

        // Protection works on whole pages of the kernel's size, 4 KiB on
        // x86-64 but possibly 16 or 64 KiB on aarch64.
        const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        std::vector<Mapping> seen;
        std::string canary;
        std::string relro_pages;  // the whole pages of the segment
        Supervisor supervisor({{calls::poll}}, [&](int, pid_t pid) {
            if (!seen.empty()) return Answer::let_through();
            seen = mappings_of(pid);
            canary = expected_canary(pid);
            const Range pages = whole_pages(load_base(seen, file.st_ino, image), relro, page);
            if (pages.start < pages.end) relro_pages = memory_of(pid, pages.start, pages.end - pages.start);
            return Answer::let_through();
        });
        Launch launch = launch_of(launcher);
        launch.before_exec = supervisor.installer();
        const Outcome outcome = run(launch);
        supervisor.finish();
        if (outcome.setup_error.find("seccomp") != std::string::npos)
            GTEST_SKIP() << "this kernel has no seccomp user notification: " << outcome.setup_error;
        expect_korrin(outcome, korrin_argv(dir / "bin/korrin", *tool));
        ASSERT_FALSE(seen.empty()) << "the launcher made no poll";

        const std::uint64_t base = load_base(seen, file.st_ino, image);
        if (image.position_independent) {
            ASSERT_NE(base, 0U) << "no mapping of the launcher's file";
        }
        // The pages wholly inside the segment must all be read-only.
        const auto [first, last] = whole_pages(base, relro, page);
        ASSERT_LT(first, last) << "the RELRO segment covers no whole page";
        std::uint64_t covered = 0;
        for (const Mapping& m : seen) {
            SCOPED_TRACE(m.name);
            EXPECT_FALSE(m.permissions.find('w') != std::string::npos && m.permissions.find('x') != std::string::npos)
                << "writable and executable at " << std::hex << m.start;
            if (m.name == "[stack]") {
                EXPECT_EQ(m.permissions, "rw-p");
            }
            const std::uint64_t from = std::max(m.start, first);
            const std::uint64_t to = std::min(m.end, last);
            if (from < to) {
                covered += to - from;
                EXPECT_EQ(m.permissions, "r--p") << "RELRO not applied at " << std::hex << from;
            }
        }
        EXPECT_EQ(covered, last - first) << "the RELRO pages are not all mapped";

        if (E2E_LAUNCHER_LEAN) {
            ASSERT_EQ(canary.size(), sizeof(std::uintptr_t)) << "AT_RANDOM unreadable";
            ASSERT_NE(canary, std::string(sizeof(std::uintptr_t), '\0'));
            EXPECT_NE(relro_pages.find(canary), std::string::npos) << "no canary from AT_RANDOM in read-only memory";
        }
    }
}

}  // namespace
}  // namespace e2e
