// The launcher's runtime: malloc and free, the new-handler they serve, and
// the memory the launcher runs in. A launch allocates a few small blocks and
// then replaces or ends the process, so memory is handed out in order and
// never reused; free returns nothing. The first blocks come from an arena in
// the image's zero-filled data, which execve has mapped, beside the
// runtime's variables, so that a launch with a handful of arguments makes no
// system call and touches no page of its own for memory; what does not fit there comes from chunks mapped from the
// kernel, so that a process whose limits leave no room fails that
// allocation as the kernel refuses it. It must never grow into a general
// allocator: no reuse, no threads, no realloc.

#include <sys/mman.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>

#include "arch.hpp"
#include "runtime.hpp"

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): the allocator's state; one thread.
runtime::LaunchMemory runtime_memory;

namespace {

// Small blocks share the arena, then a chunk; a block larger than a chunk
// has a mapping of its own. The kernel hands out pages only as they are
// touched.
constexpr std::size_t CHUNK = std::size_t{64} * 1024;
constexpr std::size_t ALIGNMENT = alignof(std::max_align_t);

unsigned char* next_free = runtime_memory.arena;
std::size_t left = sizeof runtime_memory.arena;
std::new_handler installed_handler = nullptr;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// 32-bit processors map with mmap2 (i386's mmap takes its arguments in
// memory); the offset is 0 in either's unit. s390x has no mmap2, and its
// mmap is the old one that reads its six arguments from memory. An address
// in the upper half of a 32-bit space is a negative long, so only -1 is a
// failure.
std::uintptr_t map_pages(std::size_t size) {
#if defined(__s390x__)
    const unsigned long arguments[6] = {0, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, ~0UL, 0};
    const long mapped = runtime::system_call(SYS_mmap, reinterpret_cast<long>(arguments));
#else
#ifdef SYS_mmap2
    constexpr long map = SYS_mmap2;
#else
    constexpr long map = SYS_mmap;
#endif
    const long mapped = runtime::system_call(map, 0, static_cast<long>(size), PROT_READ | PROT_WRITE,
                                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#endif
    return runtime::result_or_errno(mapped) == -1 ? 0 : static_cast<std::uintptr_t>(mapped);
}

}  // namespace

extern "C" void* malloc(std::size_t size) noexcept {
    if (size > PTRDIFF_MAX - CHUNK) {
        errno = ENOMEM;
        return nullptr;
    }
    // Even an empty block is a block of its own.
    size = size == 0 ? ALIGNMENT : (size + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
    if (size > left) {
        const std::size_t chunk = size > CHUNK ? (size + CHUNK - 1) & ~(CHUNK - 1) : CHUNK;
        const std::uintptr_t mapped = map_pages(chunk);
        if (mapped == 0) return nullptr;
        // A block too large for a chunk keeps the arena or chunk in use for the rest.
        if (size > CHUNK) return reinterpret_cast<void*>(mapped);
        next_free = reinterpret_cast<unsigned char*>(mapped);
        left = chunk;
    }
    void* block = next_free;
    next_free += size;
    left -= size;
    return block;
}

extern "C" void free(void* /*block*/) noexcept {}

std::new_handler std::set_new_handler(std::new_handler handler) noexcept {
    const std::new_handler previous = installed_handler;
    installed_handler = handler;
    return previous;
}

std::new_handler std::get_new_handler() noexcept { return installed_handler; }
