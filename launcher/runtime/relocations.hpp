#pragma once

// The launcher's runtime: the relative relocations of the image, applied by
// start-up before anything reads a pointer stored in its data. They run
// before the stack-protector canary is trusted and, hidden, are reached by a
// direct call (never through the GOT, which they are to fill in).

#include <cstddef>
#include <cstdint>

#include "elf_types.hpp"

namespace runtime {

// Applies the RELA, REL and RELR tables that the dynamic section `dynamic` lists,
// for an image loaded at `base`.
__attribute__((visibility("hidden"), no_stack_protector)) void apply_relocations(std::uintptr_t base,
                                                                                 const elf::Dyn* dynamic);

// `size` bytes of RELA entries: each word at its offset becomes base plus
// its addend. Any other type than the relative one traps.
__attribute__((visibility("hidden"), no_stack_protector)) void apply_rela(std::uintptr_t base,
                                                                          const elf::Rela* relocation,
                                                                          std::size_t size);

// `size` bytes of REL entries: each word at its offset has base added to
// it. Any other type than the relative one traps.
__attribute__((visibility("hidden"), no_stack_protector)) void apply_rel(std::uintptr_t base,
                                                                         const elf::Rel* relocation, std::size_t size);

// `size` bytes of RELR entries: each word they name has base added to it.
__attribute__((visibility("hidden"), no_stack_protector)) void apply_relr(std::uintptr_t base, const elf::Relr* entry,
                                                                          std::size_t size);

}  // namespace runtime
