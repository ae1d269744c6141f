// The launcher's runtime: the image's relative relocations. The static-pie
// image is linked at address 0 and loaded anywhere: every pointer stored in
// its data is the link-time value plus the load address. The linker lists
// them as RELA entries (offset and addend), or as REL entries whose addend
// is the word itself (i386, 32-bit Arm), and with -z pack-relative-relocs
// mostly as RELR ones instead, whose value is also in place. The build has
// checked that these are all there are.

#include "relocations.hpp"

#include "arch.hpp"

void runtime::apply_relocations(std::uintptr_t base, const elf::Dyn* dynamic) {
    const elf::Rela* rela = nullptr;
    std::size_t rela_size = 0;
    const elf::Rel* rel = nullptr;
    std::size_t rel_size = 0;
    const elf::Relr* relr = nullptr;
    std::size_t relr_size = 0;
    for (const elf::Dyn* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_RELA) rela = reinterpret_cast<const elf::Rela*>(base + entry->d_un.d_ptr);
        if (entry->d_tag == DT_RELASZ) rela_size = entry->d_un.d_val;
        if (entry->d_tag == DT_REL) rel = reinterpret_cast<const elf::Rel*>(base + entry->d_un.d_ptr);
        if (entry->d_tag == DT_RELSZ) rel_size = entry->d_un.d_val;
        if (entry->d_tag == DT_RELR) relr = reinterpret_cast<const elf::Relr*>(base + entry->d_un.d_ptr);
        if (entry->d_tag == DT_RELRSZ) relr_size = entry->d_un.d_val;
    }
    if (rela != nullptr) apply_rela(base, rela, rela_size);
    if (rel != nullptr) apply_rel(base, rel, rel_size);
    if (relr != nullptr) apply_relr(base, relr, relr_size);
}

namespace {
// R_*_NONE, type 0 on every processor, is no relocation at all: MIPS's
// linker begins its table with one.
constexpr unsigned NO_RELOCATION = 0;
}  // namespace

void runtime::apply_rela(std::uintptr_t base, const elf::Rela* relocation, std::size_t size) {
    for (const elf::Rela* end = relocation + size / sizeof(elf::Rela); relocation != end; ++relocation) {
        const unsigned type = elf::relocation_type(relocation->r_info);
        if (type == NO_RELOCATION) continue;
        if (type != RELATIVE_RELOCATION) __builtin_trap();
        *reinterpret_cast<std::uintptr_t*>(base + relocation->r_offset) =
            base + static_cast<std::uintptr_t>(relocation->r_addend);
    }
}

void runtime::apply_rel(std::uintptr_t base, const elf::Rel* relocation, std::size_t size) {
    for (const elf::Rel* end = relocation + size / sizeof(elf::Rel); relocation != end; ++relocation) {
        const unsigned type = elf::relocation_type(relocation->r_info);
        if (type == NO_RELOCATION) continue;
        if (type != RELATIVE_RELOCATION) __builtin_trap();
        *reinterpret_cast<std::uintptr_t*>(base + relocation->r_offset) += base;
    }
}

// An even entry is the offset of a word to relocate, and the words after it
// follow; an odd one is a bitmap of the next (bits in a word - 1) words, its
// lowest bit the marker. The linker always begins with an offset.
void runtime::apply_relr(std::uintptr_t base, const elf::Relr* entry, std::size_t size) {
    constexpr std::size_t BITS = 8 * sizeof(elf::Relr);
    auto* next = reinterpret_cast<std::uintptr_t*>(base);
    for (const elf::Relr* end = entry + size / sizeof(elf::Relr); entry != end; ++entry) {
        if ((*entry & 1) == 0) {
            next = reinterpret_cast<std::uintptr_t*>(base + *entry);
            *next++ += base;
            continue;
        }
        elf::Relr bits = *entry >> 1;
        for (std::uintptr_t* word = next; bits != 0; bits >>= 1, ++word) {
            if ((bits & 1) != 0) *word += base;
        }
        next += BITS - 1;
    }
}
