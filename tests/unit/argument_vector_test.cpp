#include "argument_vector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

TEST(CollectArguments, DropsOnlyProgramNameAndStopsAtNull) {
    const char* full[] = {"drelby", "", "--help", "\xFF\xFE", "-x", nullptr};
    EXPECT_EQ(collect_arguments(5, full), (Strings{"", "--help", "\xFF\xFE", "-x"}));

    const char* empty[] = {nullptr};
    EXPECT_EQ(collect_arguments(0, empty), Strings{});

    const char* name_only[] = {"drelby", nullptr};
    EXPECT_EQ(collect_arguments(1, name_only), Strings{});

    // A null entry before argc ends the copy.
    const char* short_vector[] = {"drelby", "a", nullptr, "never"};
    EXPECT_EQ(collect_arguments(4, short_vector), Strings{"a"});
}

TEST(BuildArgumentVector, MarkerAndToolNameFirst) {
    EXPECT_EQ(build_argument_vector({}), (Strings{"__multicall", "unit-tool"}));
    EXPECT_EQ(build_argument_vector({"", "__multicall", "--"}), (Strings{"__multicall", "unit-tool", "", "__multicall", "--"}));
}

}  // namespace
