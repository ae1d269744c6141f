// The lean runtime's error texts come from a table the build wrote with the
// C library; here they are compared with the C library itself.
#include "error_descriptions.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <string>

#include "error_table.hpp"
#include "xsi_strerror.hpp"

namespace {

struct Described {
    int result;
    std::string text;
};

// `size` is what the callee is told and may be smaller than the buffer to force a cut, but never
// larger than 128. The zeroed buffer reads as an empty text if nothing is written.
Described from_c_library(int code, std::size_t size = 128) {
    std::array<char, 128> buffer{};
    const int result = __xpg_strerror_r(code, buffer.data(), size);
    return {result, buffer.data()};
}

Described from_table(int code, std::size_t size = 128) {
    std::array<char, 128> buffer{};
    const int result = runtime::describe_error(code, buffer.data(), size);
    return {result, buffer.data()};
}

TEST(ErrorDescriptions, MatchTheCLibraryForEveryCodeOfTheTable) {
    // The loop runs only as far as the table itself, so a table cut short would pass unnoticed
    // without this lower bound.
    ASSERT_GT(runtime::ERROR_TABLE_SIZE, ENOTRECOVERABLE);
    for (int code = 0; code < runtime::ERROR_TABLE_SIZE; ++code) {
        const Described expected = from_c_library(code);
        const Described actual = from_table(code);
        EXPECT_EQ(actual.text, expected.text) << "code " << code;
        EXPECT_EQ(actual.result, expected.result) << "code " << code;
    }
}

TEST(ErrorDescriptions, UnknownCodesAsTheCLibraryWordsThem) {
    // The smallest int is written as a subtraction because 2147483648 does not fit an int.
    // ERROR_TABLE_SIZE is the first code past the table's end.
    for (const int code : {-1, -2147483647 - 1, runtime::ERROR_TABLE_SIZE, 4095, 2147483647}) {
        const Described expected = from_c_library(code);
        const Described actual = from_table(code);
        EXPECT_EQ(actual.text, expected.text) << "code " << code;
        EXPECT_EQ(actual.result, EINVAL) << "code " << code;
    }
}

TEST(ErrorDescriptions, ACutTextEndsWithItsNul) {
    // Size 3 has room for two characters and the NUL, so "No such file or directory" becomes "No",
    // and ERANGE tells the caller of the cut.
    EXPECT_EQ(from_table(ENOENT, 3).text, "No");
    EXPECT_EQ(from_table(ENOENT, 3).result, ERANGE);
    EXPECT_EQ(from_table(ENOENT, 3).text, from_c_library(ENOENT, 3).text);
}

}  // namespace
