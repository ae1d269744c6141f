/*
 * Classifies an executable by looking for an interpreter segment among its ELF program headers.
 * binary_kind checks the identification bytes, which read the same in either byte order, and picks
 * the 32-bit or 64-bit instantiation of kind_of. That function fetches single fields through
 * Reader at absolute offsets, so the stream position left by earlier reads does not matter.
 * Failures come back as descriptive text in place of a kind.
 */
#include "binary_kind.hpp"

#include <elf.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

// The fields read here, of a header of either class, in the file's byte
// order: the benchmark labels the launchers of every architecture it runs
// on, 32-bit (i386, 32-bit Arm) and big-endian (s390x) ones too.
class Reader {
public:
    // Swaps only when file and host differ: a big-endian file on a little-endian host gives true
    // != false, so true.
    Reader(std::ifstream& file, bool big_endian)
        : file_(file), swap_(big_endian != (std::endian::native == std::endian::big)) {}

    template <typename T>
    bool read(std::uint64_t offset, T& value) {
        // A failed read leaves the stream failed, so later reads fail too; `value` is meaningful
        // only when this returns true.
        file_.seekg(static_cast<std::streamoff>(offset));
        file_.read(reinterpret_cast<char*>(&value), sizeof value);
        if (swap_) value = std::byteswap(value);
        return static_cast<bool>(file_);
    }

private:
    std::ifstream& file_;
    bool swap_;
};

// The header types supply both offsets and field widths: e_phoff is 8 bytes in Elf64_Ehdr but 4 in
// Elf32_Ehdr.
template <typename Ehdr, typename Phdr>
std::string kind_of(std::ifstream& file, bool big_endian) {
    Reader reader(file, big_endian);
    decltype(Ehdr::e_type) type = 0;
    decltype(Ehdr::e_phoff) program_headers = 0;
    decltype(Ehdr::e_phnum) count = 0;
    if (!reader.read(offsetof(Ehdr, e_type), type) || !reader.read(offsetof(Ehdr, e_phoff), program_headers) ||
        !reader.read(offsetof(Ehdr, e_phnum), count)) {
        return "unreadable ELF header";
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        // With 64-bit headers of 56 bytes starting at 64, entry 2 lies at 64 + 2 * 56 = 176.
        const std::uint64_t at = program_headers + i * sizeof(Phdr);
        decltype(Phdr::p_type) segment = 0;
        decltype(Phdr::p_offset) offset = 0;
        decltype(Phdr::p_filesz) size = 0;
        if (!reader.read(at + offsetof(Phdr, p_type), segment) || !reader.read(at + offsetof(Phdr, p_offset), offset) ||
            !reader.read(at + offsetof(Phdr, p_filesz), size)) {
            return "unreadable program headers";
        }
        if (segment != PT_INTERP) continue;
        std::string loader(size, '\0');
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(loader.data(), static_cast<std::streamsize>(loader.size()));
        if (!file) return "unreadable loader name";
        // The segment's size counts the terminating NUL, which would otherwise end up inside the
        // label.
        loader.resize(std::strlen(loader.c_str()));
        return "dynamic (loader " + loader + ")";
    }
    // Reached when no entry is PT_INTERP, including when the count is zero.
    return type == ET_DYN ? "static-pie" : "static";
}

}  // namespace

std::string binary_kind(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char ident[EI_NIDENT] = {};
    if (!file.read(reinterpret_cast<char*>(ident), sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB)) {
        return "not an ELF file";
    }
    const bool big_endian = ident[EI_DATA] == ELFDATA2MSB;
    if (ident[EI_CLASS] == ELFCLASS64) return kind_of<Elf64_Ehdr, Elf64_Phdr>(file, big_endian);
    if (ident[EI_CLASS] == ELFCLASS32) return kind_of<Elf32_Ehdr, Elf32_Phdr>(file, big_endian);
    return "not an ELF file of 32 or 64 bits";
}
