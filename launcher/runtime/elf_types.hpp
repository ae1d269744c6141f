#pragma once

// The launcher's runtime: the ELF structures of the processor's word size,
// which is also the size of a relocated pointer.

#include <elf.h>

namespace elf {
#if __SIZEOF_POINTER__ == 8
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
using Dyn = Elf64_Dyn;
using Rela = Elf64_Rela;
using Rel = Elf64_Rel;
using Relr = Elf64_Relr;
using Auxv = Elf64_auxv_t;
#if defined(__mips__)
// MIPS64 packs r_info otherwise: the symbol's index (32 bits), a special
// symbol and three types (8 bits each) that apply in turn, the first type in
// the word's last byte, so read as little-endian the top one. The type here
// holds all three, the first lowest, and bit 31 when the relocation names a
// symbol: a relative one never does.
inline unsigned relocation_type(Elf64_Xword info) {
    const auto types = static_cast<unsigned>(info >> 56 | (info >> 40 & 0xFF00) | (info >> 24 & 0xFF0000));
    return (info & 0xFF'FFFF'FFFF) != 0 ? types | 1U << 31 : types;
}
#else
inline unsigned relocation_type(Elf64_Xword info) { return ELF64_R_TYPE(info); }
#endif
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
using Dyn = Elf32_Dyn;
using Rela = Elf32_Rela;
using Rel = Elf32_Rel;
using Relr = Elf32_Relr;
using Auxv = Elf32_auxv_t;
inline unsigned relocation_type(Elf32_Word info) { return ELF32_R_TYPE(info); }
#endif
}  // namespace elf
