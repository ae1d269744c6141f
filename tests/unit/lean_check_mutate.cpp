// Spoils a copy of a linked lean launcher in one way, for the check of a
// linked launcher (cmake/CheckLeanLauncher.cmake) to refuse by the field it
// names rather than stop on an error of CMake's own. The file is of this
// machine's byte order, 32- or 64-bit, of any processor (a cross-built
// mips64el one too).
//
//   lean_check_mutate FILE MUTATION
//
// names-index-past       e_shstrndx = e_shnum
// program-header-size    e_phentsize = the other class's (32 in a 64-bit file)
// note-size-past         the first PT_NOTE's p_filesz 2 bytes too large
// relro-past             PT_GNU_RELRO's p_offset at the end of the file, a
//                        segment whose bytes the check does not read
// section-headers-past   e_shoff at the end of the file
// entry-past             e_entry past every segment
// truncate-header        the file cut within its ELF header
// truncate-half          the file cut to half its size
// dynamic-unended        the dynamic section's DT_NULL entries made DT_DEBUG
// jump-slots             the dynamic section's DT_DEBUG made a DT_JMPREL
// relocation-size        DT_RELASZ or DT_RELSZ one byte larger
// relocation-size-zero   DT_RELASZ or DT_RELSZ 0, its section kept
// relocation-size-retagged  DT_RELASZ or DT_RELSZ made a processor's tag
// processor-tag          the dynamic section's DT_DEBUG made a processor's
//                        tag that none of the launchers' processors knows
//                        (AArch64's DT_AARCH64_MEMTAG_GLOBALS, MIPS's
//                        DT_MIPS_LIBLISTNO)
// relocation-entry-size  DT_RELAENT or DT_RELENT a word larger
// relocation-address     DT_RELA or DT_REL past every segment
// relocation-symbol      the first relocation of a type other than 0 names
//                        symbol 1 (in MIPS64's r_info, its r_sym field)

#include <elf.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <expected>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// In the processors' range (DT_LOPROC to DT_HIPROC), and known on none of
// the launchers' processors as one start-up may leave.
constexpr std::int64_t PROCESSOR_TAG = 0x7000000d;

template <typename T>
T get(const Bytes& file, std::uint64_t at) {
    T value{};
    std::memcpy(&value, file.data() + at, sizeof value);
    return value;
}

template <typename T>
void put(Bytes& file, std::uint64_t at, const T& value) {
    std::memcpy(file.data() + at, &value, sizeof value);
}

struct Elf64 {
    using Ehdr = Elf64_Ehdr;
    using Phdr = Elf64_Phdr;
    using Dyn = Elf64_Dyn;
    using Info = std::uint64_t;
};
struct Elf32 {
    using Ehdr = Elf32_Ehdr;
    using Phdr = Elf32_Phdr;
    using Dyn = Elf32_Dyn;
    using Info = std::uint32_t;
};

template <typename Elf>
class Mutator {
public:
    explicit Mutator(Bytes& file) : file_(file), header_(get<typename Elf::Ehdr>(file, 0)) {}

    std::expected<void, std::string> apply(std::string_view mutation) {
        auto& h = header_;
        if (mutation == "names-index-past") {
            h.e_shstrndx = h.e_shnum;
        } else if (mutation == "program-header-size") {
            h.e_phentsize = sizeof(typename Elf::Phdr) == sizeof(Elf64_Phdr) ? sizeof(Elf32_Phdr) : sizeof(Elf64_Phdr);
        } else if (mutation == "section-headers-past") {
            h.e_shoff = file_.size();
        } else if (mutation == "entry-past") {
            h.e_entry = 1U << 30;
        } else if (mutation == "note-size-past") {
            const auto at = segment(PT_NOTE);
            if (!at) return std::unexpected(at.error());
            auto note = get<typename Elf::Phdr>(file_, *at);
            note.p_filesz += 2;
            put(file_, *at, note);
        } else if (mutation == "relro-past") {
            const auto at = segment(PT_GNU_RELRO);
            if (!at) return std::unexpected(at.error());
            auto relro = get<typename Elf::Phdr>(file_, *at);
            relro.p_offset = file_.size();
            put(file_, *at, relro);
        } else if (mutation == "dynamic-unended") {
            // Each DT_NULL: -z pack-relative-relocs leaves more than one.
            while (retag(DT_NULL, DT_DEBUG)) {
            }
            return {};
        } else if (mutation == "jump-slots") {
            return retag(DT_DEBUG, DT_JMPREL);
        } else if (mutation == "processor-tag") {
            return retag(DT_DEBUG, PROCESSOR_TAG);
        } else if (mutation == "relocation-size") {
            return change_relocation_value(DT_RELASZ, DT_RELSZ, [](std::uint64_t size) { return size + 1; });
        } else if (mutation == "relocation-size-zero") {
            return change_relocation_value(DT_RELASZ, DT_RELSZ, [](std::uint64_t) { return std::uint64_t{0}; });
        } else if (mutation == "relocation-size-retagged") {
            return retag(dynamic_entry(DT_RELASZ) ? DT_RELASZ : DT_RELSZ, PROCESSOR_TAG);
        } else if (mutation == "relocation-entry-size") {
            const std::uint64_t word = sizeof(typename Elf::Info);
            return change_relocation_value(DT_RELAENT, DT_RELENT, [word](std::uint64_t size) { return size + word; });
        } else if (mutation == "relocation-address") {
            return change_relocation_value(DT_RELA, DT_REL, [](std::uint64_t address) { return address + (1U << 30); });
        } else if (mutation == "relocation-symbol") {
            return name_symbol();
        } else {
            return std::unexpected("unknown mutation " + std::string(mutation));
        }
        put(file_, 0, h);
        return {};
    }

private:
    // The file offset of the first program header of `type`.
    std::expected<std::uint64_t, std::string> segment(std::uint32_t type) const {
        for (std::uint64_t i = 0; i < header_.e_phnum; ++i) {
            const std::uint64_t at = header_.e_phoff + i * sizeof(typename Elf::Phdr);
            if (get<typename Elf::Phdr>(file_, at).p_type == type) return at;
        }
        return std::unexpected("no segment of type " + std::to_string(type));
    }

    // The file offset of the first dynamic entry tagged `tag`.
    std::expected<std::uint64_t, std::string> dynamic_entry(std::int64_t tag) const {
        const auto at = segment(PT_DYNAMIC);
        if (!at) return std::unexpected(at.error());
        const auto dynamic = get<typename Elf::Phdr>(file_, *at);
        for (std::uint64_t offset = dynamic.p_offset; offset < dynamic.p_offset + dynamic.p_filesz;
             offset += sizeof(typename Elf::Dyn)) {
            if (static_cast<std::int64_t>(get<typename Elf::Dyn>(file_, offset).d_tag) == tag) return offset;
        }
        return std::unexpected("no dynamic tag " + std::to_string(tag));
    }

    std::expected<void, std::string> retag(std::int64_t from, std::int64_t to) {
        const auto at = dynamic_entry(from);
        if (!at) return std::unexpected(at.error());
        auto entry = get<typename Elf::Dyn>(file_, *at);
        entry.d_tag = to;
        put(file_, *at, entry);
        return {};
    }

    // The RELA tag's entry, or else the REL one's.
    std::expected<std::uint64_t, std::string> relocation_entry(std::int64_t rela, std::int64_t rel) const {
        auto at = dynamic_entry(rela);
        if (!at) at = dynamic_entry(rel);
        return at;
    }

    template <typename Change>
    std::expected<void, std::string> change_relocation_value(std::int64_t rela, std::int64_t rel, Change change) {
        const auto at = relocation_entry(rela, rel);
        if (!at) return std::unexpected(at.error());
        auto entry = get<typename Elf::Dyn>(file_, *at);
        entry.d_un.d_val = change(entry.d_un.d_val);
        put(file_, *at, entry);
        return {};
    }

    std::expected<void, std::string> name_symbol() {
        const bool with_addend = dynamic_entry(DT_RELA).has_value();
        const auto table = relocation_entry(DT_RELA, DT_REL);
        const auto size = relocation_entry(DT_RELASZ, DT_RELSZ);
        if (!table || !size) return std::unexpected("no relocation table");
        const auto address = get<typename Elf::Dyn>(file_, *table).d_un.d_ptr;
        const auto bytes = get<typename Elf::Dyn>(file_, *size).d_un.d_val;
        const auto offset = file_offset(address);
        if (!offset) return std::unexpected(offset.error());
        const std::uint64_t word = sizeof(typename Elf::Info);
        const std::uint64_t entry_size = (with_addend ? 3 : 2) * word;
        const bool mips64 = header_.e_machine == EM_MIPS && word == 8;
        for (std::uint64_t at = *offset + word; at < *offset + bytes; at += entry_size) {
            const auto info = get<typename Elf::Info>(file_, at);
            // MIPS64: r_sym is r_info's first 32 bits, the first type its
            // last byte; elsewhere the type is r_info's low 8 or 32 bits.
            const std::uint64_t wide = info;
            const std::uint64_t type = mips64 ? wide >> 56 : word == 8 ? wide & 0xFFFF'FFFF : wide & 0xFF;
            if (type == 0) continue;
            const std::uint64_t symbol = mips64 ? 1 : word == 8 ? std::uint64_t{1} << 32 : 1U << 8;
            put(file_, at, static_cast<typename Elf::Info>(wide | symbol));
            return {};
        }
        return std::unexpected("no relocation of a type other than 0");
    }

    std::expected<std::uint64_t, std::string> file_offset(std::uint64_t address) const {
        for (std::uint64_t i = 0; i < header_.e_phnum; ++i) {
            const auto load = get<typename Elf::Phdr>(file_, header_.e_phoff + i * sizeof(typename Elf::Phdr));
            if (load.p_type == PT_LOAD && address >= load.p_vaddr && address < load.p_vaddr + load.p_filesz) {
                return address - load.p_vaddr + load.p_offset;
            }
        }
        return std::unexpected("the relocations lie in no segment");
    }

    Bytes& file_;
    typename Elf::Ehdr header_;
};

bool native_order(const Bytes& file) {
    constexpr unsigned char ORDER = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    return file[EI_DATA] == ORDER;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: lean_check_mutate FILE MUTATION\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    const std::string_view mutation = argv[2];
    Bytes file;
    {
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 || !native_order(file)) {
        std::fprintf(stderr, "%s: not an ELF file of this machine's byte order\n", path.c_str());
        return 1;
    }
    std::expected<void, std::string> done;
    if (mutation == "truncate-header") {
        file.resize(40);
    } else if (mutation == "truncate-half") {
        file.resize(file.size() / 2);
    } else if (file[EI_CLASS] == ELFCLASS64) {
        done = Mutator<Elf64>(file).apply(mutation);
    } else {
        done = Mutator<Elf32>(file).apply(mutation);
    }
    if (!done) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), done.error().c_str());
        return 1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return out ? 0 : 1;
}
