/*
 * Tells static from dynamic executables by reading the ELF header, then the program header table
 * it points to, and looking for a segment that names a loader.
 */
#include "binary_kind.hpp"

#include <cstring>
#include <fstream>
#include <vector>

#include <elf.h>

std::string binary_kind(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
        return "not a 64-bit ELF file";
    }
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    file.seekg(static_cast<std::streamoff>(header.e_phoff));
    file.read(reinterpret_cast<char*>(segments.data()),
              static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr)));
    if (!file) return "unreadable program headers";

    for (const auto& segment : segments) {
        if (segment.p_type != PT_INTERP) continue;
        std::string loader(segment.p_filesz, '\0');
        file.seekg(static_cast<std::streamoff>(segment.p_offset));
        file.read(loader.data(), static_cast<std::streamsize>(loader.size()));
        // The segment's bytes include the path's closing NUL, which must not land in the middle of
        // the returned text.
        loader.resize(std::strlen(loader.c_str()));
        return "dynamic (loader " + loader + ")";
    }
    // A dynamic PIE is ET_DYN too, so the type decides only after no PT_INTERP was found.
    return header.e_type == ET_DYN ? "static-pie" : "static";
}
