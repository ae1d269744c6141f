// The launcher's runtime: start-up. The kernel has mapped the program and
// built its stack; this does the least a C++ program of the launcher's kind
// needs before main, and nothing more: apply the image's relative
// relocations (RELA or REL entries and the packed RELR ones), set the
// stack-protector canary, write-protect what the linker marked read-only
// after relocation (RELRO), then run main and exit with its status. It must
// never grow constructors, threads, TLS or a loader: the build refuses a
// launcher that would need them.

#include <sys/mman.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>

#include "arch.hpp"
#include "elf_types.hpp"
#include "exit_status.hpp"
#include "relocations.hpp"
#include "runtime.hpp"

RUNTIME_ENTRY_POINT;

// The program's own ELF header and dynamic section, placed by the linker.
// Hidden, so that the code reaches them relative to itself, with no
// relocation of its own.
extern "C" const elf::Ehdr __ehdr_start __attribute__((visibility("hidden")));
extern "C" const elf::Dyn _DYNAMIC[] __attribute__((visibility("hidden")));

// Read by every function that -fstack-protector-strong guards. It lies in
// .data.rel.ro, so that it too is read-only once start-up has set it.
extern "C" {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set once, before anything reads it.
__attribute__((section(".data.rel.ro"))) std::uintptr_t __stack_chk_guard = 0;
}

// A guarded function found its canary overwritten: the stack is corrupt, so
// nothing may run any more, not even the line on standard error.
extern "C" [[noreturn]] void __stack_chk_fail() { __builtin_trap(); }
// What position-independent code on i386 calls instead: a hidden symbol,
// which it reaches without the GOT.
extern "C" [[noreturn]] __attribute__((visibility("hidden"))) void __stack_chk_fail_local() { __builtin_trap(); }

#if defined(__arm__)
// 32-bit Arm divides in libgcc, which reports a division by zero here (its
// own would call raise). Nothing divides by zero; if it did, the process
// must stop.
extern "C" [[noreturn]] void __aeabi_idiv0() { __builtin_trap(); }
extern "C" [[noreturn]] void __aeabi_ldiv0() { __builtin_trap(); }
#endif

// The main of the launcher, by its symbol name (C++ forbids calling main).
int program_main(int argc, char** argv) asm("main");

namespace {

struct Auxiliary {
    const unsigned char* random = nullptr;
    std::uintptr_t page_size = 4096;
};

Auxiliary read_auxiliary_vector(char** environment) {
    while (*environment != nullptr) ++environment;
    Auxiliary found;
    for (const auto* entry = reinterpret_cast<const elf::Auxv*>(environment + 1); entry->a_type != AT_NULL; ++entry) {
        if (entry->a_type == AT_RANDOM) found.random = reinterpret_cast<const unsigned char*>(entry->a_un.a_val);
        if (entry->a_type == AT_PAGESZ) found.page_size = entry->a_un.a_val;
    }
    return found;
}

// As the C library does, the canary's first byte in memory is zero, so that
// a string overflow cannot write the canary back: its copy stops at that
// byte. It is the word's lowest byte on a little-endian processor, its
// highest on a big-endian one (s390x).
__attribute__((no_stack_protector)) void set_canary(const unsigned char* random) {
    unsigned char bytes[sizeof __stack_chk_guard];
    __builtin_memcpy(bytes, random, sizeof bytes);
    bytes[0] = 0;
    __builtin_memcpy(&__stack_chk_guard, bytes, sizeof bytes);
}

// The RELRO segment becomes read-only, as the C library's loader makes it:
// from the start of the page it begins in, which no section of the image
// shares below it (those addresses are only the mapping's whole first
// page), to its end rounded down, so that a last page that data after it
// shares stays writable. The linker pads the segment so that its end is a
// page boundary.
__attribute__((no_stack_protector)) bool protect_relro(std::uintptr_t base, std::uintptr_t page_size) {
    const auto* headers = reinterpret_cast<const elf::Phdr*>(base + __ehdr_start.e_phoff);
    for (std::size_t i = 0; i < __ehdr_start.e_phnum; ++i) {
        if (headers[i].p_type != PT_GNU_RELRO) continue;
        const std::uintptr_t start = (base + headers[i].p_vaddr) & ~(page_size - 1);
        const std::uintptr_t end = (base + headers[i].p_vaddr + headers[i].p_memsz) & ~(page_size - 1);
        if (start == end) return true;
        return runtime::system_call(SYS_mprotect, static_cast<long>(start), static_cast<long>(end - start),
                                    PROT_READ) == 0;
    }
    return true;
}

}  // namespace

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the environment execv hands on.
char** environ = nullptr;

extern "C" [[noreturn]] __attribute__((used, no_stack_protector)) void runtime_start(long* stack) {
    const int argc = static_cast<int>(stack[0]);
    char** argv = reinterpret_cast<char**>(stack + 1);
    char** environment = argv + argc + 1;
    const Auxiliary auxiliary = read_auxiliary_vector(environment);

    // The kernel always passes AT_RANDOM; without it there is no canary to
    // trust, and nothing of the launcher runs. Nor does it when the memory
    // it must protect cannot be: descriptors 0-2 may still be closed, so
    // both end silently.
    if (auxiliary.random == nullptr) runtime::exit_process(EXIT_LAUNCH_FAILED);
    set_canary(auxiliary.random);
    const auto base = reinterpret_cast<std::uintptr_t>(&__ehdr_start);
    runtime::apply_relocations(base, _DYNAMIC);
    if (!protect_relro(base, auxiliary.page_size)) runtime::exit_process(EXIT_LAUNCH_FAILED);

    environ = environment;
    runtime::exit_process(program_main(argc, argv));
}
