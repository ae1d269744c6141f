// The launcher's runtime: start-up. The kernel has mapped the program and
// built its stack; this does the least a C++ program of the launcher's kind
// needs before main, and nothing more: apply the image's relative
// relocations, set the stack-protector canary, write-protect what the linker
// marked read-only after relocation (RELRO), then run main and exit with its
// status. It must never grow constructors, threads, TLS or a loader: the
// build refuses a launcher that would need them.

#include <elf.h>
#include <sys/mman.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "arch.hpp"
#include "launch_error.hpp"
#include "runtime.hpp"

RUNTIME_ENTRY_POINT;

// The ELF structures of the processor's word size: 64-bit ELF on a 64-bit
// processor, 32-bit ELF on a 32-bit one.
namespace elf {
constexpr bool wide = sizeof(void*) == 8;
template <typename Wide, typename Narrow>
using Sized = std::conditional_t<wide, Wide, Narrow>;
using Ehdr = Sized<Elf64_Ehdr, Elf32_Ehdr>;
using Phdr = Sized<Elf64_Phdr, Elf32_Phdr>;
using Dyn = Sized<Elf64_Dyn, Elf32_Dyn>;
using Rela = Sized<Elf64_Rela, Elf32_Rela>;
using Rel = Sized<Elf64_Rel, Elf32_Rel>;
using Auxv = Sized<Elf64_auxv_t, Elf32_auxv_t>;
// ELF64_R_TYPE or ELF32_R_TYPE: the low 32 bits of a 64-bit r_info, the low
// 8 of a 32-bit one.
constexpr std::uint32_t relocation_type(decltype(Rela::r_info) info) {
    return static_cast<std::uint32_t>(info & (wide ? 0xffffffffU : 0xffU));
}
}  // namespace elf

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

// The static-pie image is linked at address 0 and loaded anywhere: every
// pointer stored in its data is the link-time value plus the load address.
// The build has checked that relative relocations are all there are. Their
// table is DT_RELA, or DT_REL where the addend is the word itself (i386).
__attribute__((no_stack_protector)) void apply_relocations(std::uintptr_t base) {
    const elf::Rela* relocation = nullptr;
    const elf::Rel* in_place = nullptr;
    std::size_t size = 0;
    std::size_t in_place_size = 0;
    for (const elf::Dyn* entry = _DYNAMIC; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_RELA) relocation = reinterpret_cast<const elf::Rela*>(base + entry->d_un.d_ptr);
        if (entry->d_tag == DT_RELASZ) size = entry->d_un.d_val;
        if (entry->d_tag == DT_REL) in_place = reinterpret_cast<const elf::Rel*>(base + entry->d_un.d_ptr);
        if (entry->d_tag == DT_RELSZ) in_place_size = entry->d_un.d_val;
    }
    if (relocation != nullptr) {
        for (const elf::Rela* end = relocation + size / sizeof(elf::Rela); relocation != end; ++relocation) {
            if (elf::relocation_type(relocation->r_info) != runtime::RELATIVE_RELOCATION) __builtin_trap();
            *reinterpret_cast<std::uintptr_t*>(base + relocation->r_offset) =
                base + static_cast<std::uintptr_t>(relocation->r_addend);
        }
    }
    if (in_place != nullptr) {
        for (const elf::Rel* end = in_place + in_place_size / sizeof(elf::Rel); in_place != end; ++in_place) {
            if (elf::relocation_type(in_place->r_info) != runtime::RELATIVE_RELOCATION) __builtin_trap();
            *reinterpret_cast<std::uintptr_t*>(base + in_place->r_offset) += base;
        }
    }
}

// As the C library does, the canary's lowest byte is zero, so that a string
// overflow cannot write the canary back: its copy stops at that byte.
__attribute__((no_stack_protector)) void set_canary(const unsigned char* random) {
    std::uintptr_t canary = 0;
    for (std::size_t i = 1; i < sizeof canary; ++i) canary |= static_cast<std::uintptr_t>(random[i]) << (8 * i);
    __stack_chk_guard = canary;
}

// The pages wholly inside the RELRO segment become read-only; the linker
// pads the segment so that its end is a page boundary.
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
    apply_relocations(base);
    if (!protect_relro(base, auxiliary.page_size)) runtime::exit_process(EXIT_LAUNCH_FAILED);

    environ = environment;
    runtime::exit_process(program_main(argc, argv));
}
