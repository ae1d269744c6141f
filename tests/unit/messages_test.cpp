/*
 * Pins the launcher's messages byte for byte, from the pieces up: how a path's bytes are made
 * displayable, how an errno becomes text, and how both are set into the fixed sentences. Invalid
 * UTF-8 is replaced, while control characters, line feeds and NULs pass through unchanged, so
 * expected strings with a NUL are built with an explicit length.
 */
#include "messages.hpp"
#include "os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

struct DisplayCase {
    const char* name;
    std::string bytes;
    std::string shown;
};

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

class DisplayPath : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayPath, ReplacesEachMaximalInvalidSubpart) {
    EXPECT_EQ(display_path(GetParam().bytes), GetParam().shown);
}

// One U+FFFD stands for the longest run that could still begin a valid character. In mixed_example
// F1 80 80, E1 80 and C2 are each such a run, giving three before "b". In surrogate, ED allows
// only 80 to 9F next, so A0 does not continue it and the three bytes give three. The names at the
// end become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayPath,
    testing::Values(
        DisplayCase{"ascii", "/opt/tools/korrin", "/opt/tools/korrin"},
        DisplayCase{"multibyte_text", "/t\xC3\xA9st/\xE2\x82\xAC/\xF0\x9F\x98\x80", "/t\xC3\xA9st/\xE2\x82\xAC/\xF0\x9F\x98\x80"},
        DisplayCase{"empty", "", ""},
        DisplayCase{"mixed_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                    "a" + R + R + R + "b" + R + "c" + R + R + "d"},
        DisplayCase{"overlong_two_byte", "\xC0\xAF", R + R},
        DisplayCase{"overlong_three_byte", "\xE0\x80\xAF", R + R + R},
        DisplayCase{"overlong_four_byte", "\xF0\x80\x80\xAF", R + R + R + R},
        DisplayCase{"surrogate", "\xED\xA0\x80", R + R + R},
        DisplayCase{"last_before_surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        DisplayCase{"beyond_u10ffff", "\xF4\x90\x80\x80", R + R + R + R},
        DisplayCase{"u10ffff", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        DisplayCase{"truncated_at_end", "ab\xF0\x9F\x98", "ab" + R},
        DisplayCase{"truncated_two_byte_at_end", "x\xC3", "x" + R},
        DisplayCase{"lone_continuations", "\x80\xBF", R + R},
        DisplayCase{"ff_and_fe", "a\xFF\xFE", "a" + R + R},
        DisplayCase{"f5_lead", "\xF5\x80", R + R},
        DisplayCase{"line_feed_and_controls_kept", "a\nb\tc\x1B", "a\nb\tc\x1B"},
        DisplayCase{"nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const testing::TestParamInfo<DisplayCase>& param_info) { return param_info.param.name; });

TEST(OsErrorText, DescriptionThenCode) {
    struct Case {
        int code;
        std::string text;
    };
    // Codes without a description, negative ones included, show the number twice: once in the C
    // library's wording and once in the suffix.
    const Case cases[] = {
        {ENOENT, tests::os_error("No such file or directory", ENOENT)},
        {EACCES, tests::os_error("Permission denied", EACCES)},
        {E2BIG, tests::os_error("Argument list too long", E2BIG)},
        {4242, "Unknown error 4242 (os error 4242)"},
        {-3, "Unknown error -3 (os error -3)"},
    };
    for (const Case& c : cases) EXPECT_EQ(os_error_text(c.code), c.text) << c.code;
}

TEST(Messages, FixedTextsAndTemplates) {
    // ENOENT has a sentence of its own without a number; another code, as in the next check, gets
    // the general description.
    EXPECT_EQ(current_exe_failed(ENOENT).message, "current_exe failed: no /proc/self/exe available. Is /proc mounted?");
    EXPECT_EQ(current_exe_failed(ENAMETOOLONG).message,
              "current_exe failed: " + tests::os_error("File name too long", ENAMETOOLONG));
    EXPECT_EQ(no_executable_directory().message, "Failed to determine current executable directory");
    EXPECT_EQ(argument_contains_nul().message, "Argument contains NUL byte");
    // The lengths count the embedded NUL: 35 characters up to the path, then "/a" and the NUL make
    // 38. Without them both strings would end before it.
    EXPECT_EQ(path_contains_nul(std::string("/a\0\xFF", 4)).message,
              std::string("Executable path contains NUL byte: /a\0", 38) + R);
    // The line feed inside the path stays as it is, so this message spans two lines.
    EXPECT_EQ(exec_failed("/opt/t\xFFols\n/korrin", EACCES).message,
              "Failed to exec `/opt/t" + R + "ols\n/korrin`: " + tests::os_error("Permission denied", EACCES));
}

}  // namespace
