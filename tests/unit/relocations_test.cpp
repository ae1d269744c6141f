// Start-up's relative relocations, applied to an image of words made up
// here: each word holds its link-time value, and exactly the words the
// tables name must have the load address added, whatever lies between.
#include "relocations.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "arch.hpp"

namespace {

constexpr std::size_t WORDS = 200;
constexpr std::uintptr_t LINKED = 0x1000;  // every word's value before relocation
constexpr std::size_t WORD = sizeof(std::uintptr_t);

struct Image {
    std::array<std::uintptr_t, WORDS> words{};
    Image() { words.fill(LINKED); }
    std::uintptr_t base() const { return reinterpret_cast<std::uintptr_t>(words.data()); }
    // The indexes of the words that changed, each checked to be value + base.
    std::set<std::size_t> relocated() const {
        std::set<std::size_t> changed;
        for (std::size_t i = 0; i < WORDS; ++i) {
            if (words[i] == LINKED) continue;
            EXPECT_EQ(words[i], LINKED + base()) << "word " << i;
            changed.insert(i);
        }
        return changed;
    }
};

constexpr elf::Relr at(std::size_t word) { return word * WORD; }

// The relative relocation's r_info, with no symbol. MIPS64 keeps the type in
// the word's last byte, and what the relocation is 64 bits of in the one
// before (elf_types.hpp).
constexpr decltype(elf::Rel::r_info) RELATIVE_INFO =
#if defined(__mips__) && __SIZEOF_POINTER__ == 8
    decltype(elf::Rel::r_info){R_MIPS_REL32} << 56 | decltype(elf::Rel::r_info){R_MIPS_64} << 48;
#else
    runtime::RELATIVE_RELOCATION;
#endif
// A bitmap entry: bit 1 for the first word after the run so far, and on.
elf::Relr bitmap(const std::vector<std::size_t>& words_after) {
    elf::Relr entry = 1;
    for (std::size_t word : words_after) entry |= elf::Relr{1} << (word + 1);
    return entry;
}

std::set<std::size_t> range(std::size_t first, std::size_t last) {
    std::set<std::size_t> words;
    for (std::size_t i = first; i <= last; ++i) words.insert(i);
    return words;
}

struct RelrCase {
    std::string name;
    std::vector<elf::Relr> table;
    std::set<std::size_t> expected;
};

class Relr : public ::testing::TestWithParam<RelrCase> {};

TEST_P(Relr, RelocatesExactlyTheNamedWords) {
    Image image;
    const auto& table = GetParam().table;
    runtime::apply_relr(image.base(), table.data(), table.size() * sizeof(elf::Relr));
    EXPECT_EQ(image.relocated(), GetParam().expected);
}

constexpr std::size_t RUN = 8 * sizeof(elf::Relr) - 1;  // the words one bitmap covers

const RelrCase relr_cases[] = {
    {"one_address", {at(5)}, {5}},
    {"addresses_only", {at(0), at(7), at(150)}, {0, 7, 150}},
    {"bitmap_with_gaps", {at(10), bitmap({0, 2, 5})}, {10, 11, 13, 16}},
    {"bitmap_of_its_last_word", {at(0), bitmap({RUN - 1})}, {0, RUN}},
    // The second bitmap goes on where the first one's words end.
    {"two_bitmaps", {at(3), ~elf::Relr{0}, bitmap({0, 1})}, range(3, 3 + RUN + 2)},
    {"empty_bitmap_skips_its_words", {at(0), bitmap({}), bitmap({0})}, {0, 1 + RUN}},
    {"address_after_bitmap", {at(20), bitmap({1}), at(4)}, {4, 20, 22}},
};
INSTANTIATE_TEST_SUITE_P(Table, Relr, ::testing::ValuesIn(relr_cases),
                         [](const auto& row) { return row.param.name; });

TEST(Rela, SetsEachWordToBasePlusAddend) {
    Image image;
    const std::array<elf::Rela, 2> table{{
        {at(2), RELATIVE_INFO, 0x40},
        {at(9), RELATIVE_INFO, 0},
    }};
    runtime::apply_rela(image.base(), table.data(), sizeof table);
    EXPECT_EQ(image.words[2], image.base() + 0x40);
    EXPECT_EQ(image.words[9], image.base());
    image.words[2] = image.words[9] = LINKED;
    EXPECT_EQ(image.relocated(), std::set<std::size_t>{});
}

// The word keeps its addend; an entry of type 0 (R_*_NONE, which MIPS's
// linker puts first) relocates nothing.
TEST(Rel, AddsBaseToEachWordAndSkipsNone) {
    Image image;
    const std::array<elf::Rel, 3> table{{{0, 0}, {at(4), RELATIVE_INFO}, {at(7), RELATIVE_INFO}}};
    runtime::apply_rel(image.base(), table.data(), sizeof table);
    EXPECT_EQ(image.relocated(), (std::set<std::size_t>{4, 7}));
}

// Both tables, found through the dynamic section as start-up finds them.
TEST(DynamicSection, AppliesBothTables) {
    Image image;
    const std::array<elf::Rela, 1> rela{{{at(1), RELATIVE_INFO, LINKED}}};
    const std::array<elf::Relr, 2> relr{at(30), bitmap({0})};
    const auto offset = [&](const void* table) {
        return reinterpret_cast<std::uintptr_t>(table) - image.base();
    };
    const std::array<elf::Dyn, 6> dynamic{{
        {DT_RELA, {offset(rela.data())}},
        {DT_RELASZ, {sizeof rela}},
        {DT_RELR, {offset(relr.data())}},
        {DT_RELRSZ, {sizeof relr}},
        {DT_RELRENT, {sizeof(elf::Relr)}},
        {DT_NULL, {0}},
    }};
    runtime::apply_relocations(image.base(), dynamic.data());
    EXPECT_EQ(image.relocated(), (std::set<std::size_t>{1, 30, 31}));
}

}  // namespace
