// The benchmark's label of how a program is linked, read from ELF headers
// made up here of each class and byte order: a launcher of i386, 32-bit
// Arm or s390x must be labelled as one of x86-64 is.
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "binary_kind.hpp"

namespace {

// A row of the table: the first five fields describe the file to make up, `label` is the exact
// text binary_kind must return for it. Rows are filled in by position, so swapping the two
// neighbouring bools would still compile.
struct Case {
    const char* name;
    bool wide;  // ELFCLASS64, else 32
    bool big_endian;
    std::uint16_t type;
    const char* loader;  // its PT_INTERP, or none
    const char* label;
};

// The file: the ELF header, two program headers (a PT_LOAD, then the
// PT_INTERP or a PT_NOTE), the loader's name.
class File {
public:
    // Keeps a reference, so the Case must outlive this object; the test's parameter does.
    explicit File(const Case& c) : c_(c) {}

    std::vector<unsigned char> bytes() {
        const std::size_t header = c_.wide ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
        const std::size_t segment = c_.wide ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
        // The name follows both program headers directly: 64 + 2 * 56 = 176 in a 64-bit file, 52 +
        // 2 * 32 = 116 in a 32-bit one.
        const std::size_t name_at = header + 2 * segment;
        const std::string loader = c_.loader != nullptr ? c_.loader : "";
        // Zero-filling clears every field not put below and leaves the NUL that ends the loader's
        // name. It must come before the first put, which writes into the vector without growing
        // it.
        bytes_.assign(name_at + loader.size() + 1, 0);
        const unsigned char ident[] = {ELFMAG0,
                                       ELFMAG1,
                                       ELFMAG2,
                                       ELFMAG3,
                                       static_cast<unsigned char>(c_.wide ? ELFCLASS64 : ELFCLASS32),
                                       static_cast<unsigned char>(c_.big_endian ? ELFDATA2MSB : ELFDATA2LSB),
                                       EV_CURRENT};
        std::copy(std::begin(ident), std::end(ident), bytes_.begin());
        // e_type lies at 16 in both classes; from e_entry on, address-sized fields move the
        // offsets apart, hence the pairs below.
        put(16, 2, c_.type);
        put(c_.wide ? 32 : 28, c_.wide ? 8 : 4, header);  // e_phoff
        put(c_.wide ? 56 : 44, 2, 2);                     // e_phnum
        put(c_.wide ? 54 : 42, 2, segment);               // e_phentsize
        put(header, 4, PT_LOAD);
        const std::size_t second = header + segment;
        // Without a loader the second header stays, as a PT_NOTE, so a reader must go by the
        // segment's type and not by the count of headers.
        put(second, 4, c_.loader != nullptr ? PT_INTERP : PT_NOTE);
        put(second + (c_.wide ? 8 : 4), c_.wide ? 8 : 4, name_at);              // p_offset
        // The size counts the closing NUL: 15 for the 14 characters of /lib/ld64.so.1.
        put(second + (c_.wide ? 32 : 16), c_.wide ? 8 : 4, loader.size() + 1);  // p_filesz
        std::copy(loader.begin(), loader.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(name_at));
        return bytes_;
    }

private:
    void put(std::size_t at, std::size_t size, std::uint64_t value) {
        for (std::size_t i = 0; i < size; ++i) {
            // Byte i of the value, lowest first, goes to the mirrored place in a big-endian file:
            // ET_DYN (3) at 16 is stored as 03 00 in little-endian order and as 00 03 in
            // big-endian.
            bytes_[at + (c_.big_endian ? size - 1 - i : i)] = static_cast<unsigned char>(value >> (8 * i));
        }
    }

    const Case& c_;
    std::vector<unsigned char> bytes_;
};

// For GoogleTest's messages.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class BinaryKind : public testing::TestWithParam<Case> {};

TEST_P(BinaryKind, LabelsEachClassAndByteOrder) {
    const std::string path = testing::TempDir() + "binary_kind_" + GetParam().name;
    const auto bytes = File(GetParam()).bytes();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before binary_kind opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(binary_kind(path), GetParam().label);
    ::unlink(path.c_str());
}

// The row's name becomes part of the test's name and of its file's path, so it must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, BinaryKind,
                         testing::Values(Case{"lsb64_pie", true, false, ET_DYN, nullptr, "static-pie"},
                                         Case{"lsb32_pie", false, false, ET_DYN, nullptr, "static-pie"},
                                         Case{"lsb32_static", false, false, ET_EXEC, nullptr, "static"},
                                         Case{"msb64_pie", true, true, ET_DYN, nullptr, "static-pie"},
                                         Case{"msb64_dynamic", true, true, ET_DYN, "/lib/ld64.so.1",
                                              "dynamic (loader /lib/ld64.so.1)"},
                                         Case{"lsb32_dynamic", false, false, ET_DYN, "/lib/ld-linux.so.2",
                                              "dynamic (loader /lib/ld-linux.so.2)"},
                                         Case{"msb32_static", false, true, ET_EXEC, nullptr, "static"}),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(BinaryKind, SaysWhatIsNoElfFile) {
    const std::string path = testing::TempDir() + "binary_kind_text";
    // These 10 bytes are fewer than the 16 of an ELF identification, so the answer must also hold
    // for a file too short to have a header.
    std::ofstream(path) << "#!/bin/sh\n";
    EXPECT_EQ(binary_kind(path), "not an ELF file");
    ::unlink(path.c_str());
}

}  // namespace
