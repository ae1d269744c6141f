/*
 * Checks the way from main's argv to the vector for the exec: the program name is dropped, the
 * remaining entries are taken up to argc or a null, and two fixed words go in front. Comparisons
 * run through bytes_of, which copies each argument into a string, so empty and non-UTF-8 entries
 * are compared byte for byte.
 */
#include "argument_vector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Strings = std::vector<std::string>;

Strings bytes_of(const std::vector<ExecArgument>& arguments) {
    Strings bytes;
    for (const ExecArgument& argument : arguments) bytes.emplace_back(argument.bytes());
    return bytes;
}

TEST(CollectArguments, DropsOnlyProgramNameAndStopsAtNull) {
    const char* full[] = {"drelby", "", "--help", "\xFF\xFE", "-x", nullptr};
    EXPECT_EQ(bytes_of(collect_arguments(5, full)), (Strings{"", "--help", "\xFF\xFE", "-x"}));

    // With argc 0 there is no name to drop, and the collection must not step past the null.
    const char* empty[] = {nullptr};
    EXPECT_EQ(bytes_of(collect_arguments(0, empty)), Strings{});

    const char* name_only[] = {"drelby", nullptr};
    EXPECT_EQ(bytes_of(collect_arguments(1, name_only)), Strings{});

    // A null entry before argc ends the collection.
    const char* short_vector[] = {"drelby", "a", nullptr, "never"};
    EXPECT_EQ(bytes_of(collect_arguments(4, short_vector)), Strings{"a"});
}

TEST(CollectArguments, PointsIntoArgvWithoutCopying) {
    const char* argv[] = {"drelby", "a", "b", nullptr};
    const std::vector<ExecArgument> collected = collect_arguments(3, argv);
    ASSERT_EQ(collected.size(), 2U);
    // On char pointers EXPECT_EQ compares addresses, not text, so a copy with equal bytes would
    // fail here.
    EXPECT_EQ(collected[0].c_str(), argv[1]);
    EXPECT_EQ(collected[1].c_str(), argv[2]);
}

TEST(BuildArgumentVector, MarkerAndToolNameFirst) {
    EXPECT_EQ(bytes_of(build_argument_vector({})), (Strings{"__multicall", "unit-tool"}));
    // Words that look like the marker or an option terminator are plain data when the user passes
    // them, and are neither merged nor removed.
    const char* argv[] = {"drelby", "", "__multicall", "--", nullptr};
    EXPECT_EQ(bytes_of(build_argument_vector(collect_arguments(4, argv))),
              (Strings{"__multicall", "unit-tool", "", "__multicall", "--"}));
}

TEST(ExecArgument, OnlyBytesFromAStringCanHoldANul) {
    const char* c_string = "a";
    EXPECT_FALSE(ExecArgument::from_c_string(c_string).contains_nul());
    const std::string clean = "clean";
    // The s suffix keeps all three bytes; a conversion from a plain literal would stop at the NUL
    // and leave "a".
    const std::string inner = "a\0b"s;
    const std::string alone = "\0"s;
    EXPECT_FALSE(ExecArgument::from_bytes(clean).contains_nul());
    EXPECT_TRUE(ExecArgument::from_bytes(inner).contains_nul());
    EXPECT_TRUE(ExecArgument::from_bytes(alone).contains_nul());
    EXPECT_EQ(ExecArgument::from_bytes(inner).bytes(), inner);
}

}  // namespace
