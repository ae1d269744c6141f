/*
 * Checks how a program's own path is split into its directory and how a sibling's path is then
 * built from that directory. The rows work on text alone: ".." stays unresolved, and a path with
 * nothing but slashes and dots after its root yields an error.
 */
#include "target_path.hpp"

#include <gtest/gtest.h>

namespace {

struct DirectoryCase {
    const char* own_path;
    const char* directory;  // nullptr: no directory part
    const char* candidate;
};

// Trailing slashes and "." parts go before the last name is cut, so "/opt/tools/./drelby/." gives
// "/opt/tools", while a doubled slash further in stays.
TEST(DirectoryPart, LexicalRulesAndJoin) {
    const DirectoryCase cases[] = {
        {"/opt/tools/drelby", "/opt/tools", "/opt/tools/korrin"},
        {"/drelby", "/", "/korrin"},
        {"//drelby", "/", "/korrin"},
        {"drelby", "", "korrin"},
        {"/opt//tools/./drelby", "/opt//tools", "/opt//tools/korrin"},
        {"/opt/tools/drelby/", "/opt/tools", "/opt/tools/korrin"},
        {"/opt/tools//drelby//", "/opt/tools", "/opt/tools/korrin"},
        {"/opt/tools/drelby (deleted)", "/opt/tools", "/opt/tools/korrin"},
        {"/opt/tools/./drelby/.", "/opt/tools", "/opt/tools/korrin"},
        {"/./drelby", "/", "/korrin"},
        {"/opt/../drelby", "/opt/..", "/opt/../korrin"},
        {"./drelby", ".", "./korrin"},
        {".", "", "korrin"},
        {"a/./b", "a", "a/korrin"},
        {"/", nullptr, nullptr},
        {"//", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"/.", nullptr, nullptr},
        {"/./", nullptr, nullptr},
    };
    for (const DirectoryCase& c : cases) {
        const auto directory = directory_part(c.own_path);
        // A null directory marks an expected failure; an empty one is a success, and joins as
        // plain "korrin" with no slash.
        if (c.directory == nullptr) {
            ASSERT_FALSE(directory) << c.own_path;
            EXPECT_EQ(directory.error().message, "Failed to determine current executable directory");
            continue;
        }
        ASSERT_TRUE(directory) << c.own_path;
        EXPECT_EQ(*directory, c.directory) << c.own_path;
        EXPECT_EQ(candidate_path(*directory), c.candidate) << c.own_path;
    }
}

TEST(DirectoryPart, KeepsBytesAndLength) {
    // Long and non-UTF-8 paths are used whole.
    const std::string directory = "/" + std::string(5000, 'd') + "/\xFF\n";
    // The directory is 5004 bytes, beyond Linux's PATH_MAX of 4096, so a buffer of that size would
    // cut it.
    const std::string own_path = directory + "/drelby";
    const auto part = directory_part(own_path);
    ASSERT_TRUE(part);
    EXPECT_EQ(*part, directory);
}

}  // namespace
