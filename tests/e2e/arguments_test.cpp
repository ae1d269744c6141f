// What korrin receives from a successful launch: the argument vector byte
// for byte, the built-in tool name whatever the launcher was called, and the
// process itself (pid, environment) unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks.h"

namespace e2e {
namespace {

// Runs real launcher copies in temporary directories and compares what the probe, installed there
// as korrin, reports with an expected vector. Each test goes the same way: install places the
// files, launch_of fills in a default launch, the test alters the one property it is about, run
// produces an Outcome, and expect_korrin checks it. Two tables feed the parameterised suites,
// while the other tests build their inputs inline. No state is shared between launches except the
// launcher and link pair in the file name test, which use one directory.
struct ArgumentCase {
    const char* name;
    std::vector<std::string> args;
};

// Gives 3000 distinct strings, "a0" to "a2999", so a lost, repeated or reordered argument shows up
// in the comparison.
std::vector<std::string> many_arguments() {
    std::vector<std::string> args;
    for (int i = 0; i < 3000; ++i) {
        std::string arg = "a";
        args.push_back(arg += std::to_string(i));
    }
    return args;
}

// Each name becomes part of a test name through CaseName, so it must be unique and hold only
// letters, digits and underscores.
const ArgumentCase argument_cases[] = {
    {"none", {}},
    {"empty", {"", "", ""}},
    {"empty_between", {"a", "", "b", ""}},
    {"option_like", {"--help", "--", "-x", "--version", "-", "-h"}},
    {"invalid_utf8", {"\xff\xfe", "a\xc0\xaf" "z", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"}},
    {"valid_utf8", {"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}},
    {"controls_and_spaces", {" ", "a b", "\n", "\t\r\x1b[0m", "\x7f", "\x01"}},
    {"multicall_lookalikes", {"__multicall", "oskin", "drelby", "korrin"}},
    {"long_argument", {std::string(100000, 'a')}},
    {"many_arguments", many_arguments()},
};

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, ReachKorrinUnchangedAfterMarkerAndToolName) {
    for (const Tool* tool : both_tools()) {
        SCOPED_TRACE(tool->name);
        TempDir dir;
        std::string launcher = install(dir / "bin", *tool);
        Outcome outcome = run(launch_of(launcher, GetParam().args));
        // korrin_argv puts the target path, "__multicall" and the tool name before the arguments:
        // the "none" row expects three entries, "empty" six.
        expect_korrin(outcome, korrin_argv(dir / "bin/korrin", *tool, GetParam().args));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Arguments, ::testing::ValuesIn(argument_cases),
                         CaseName{});

// argv[0] is dropped whatever it holds; it names neither the tool nor the
// place korrin is looked for.
struct ProgramNameCase {
    const char* name;
    std::string argv0;
};

const ProgramNameCase program_name_cases[] = {
    {"other_tool", "oskin"},
    {"korrin_itself", "korrin"},
    {"empty", ""},
    {"elsewhere", "/nonexistent/dir/drelby"},
    {"option_like", "--help"},
};

class ProgramName : public ::testing::TestWithParam<ProgramNameCase> {};

TEST_P(ProgramName, IsIgnored) {
    for (const Tool* tool : both_tools()) {
        SCOPED_TRACE(tool->name);
        TempDir dir;
        std::string launcher = install(dir / "bin", *tool);
        Launch launch = launch_of(launcher, {"x"});
        // launch_of has already stored the real path in launch.path, so this changes what the
        // launcher is told, not which file is started.
        launch.argv[0] = GetParam().argv0;
        Outcome outcome = run(launch);
        expect_korrin(outcome, korrin_argv(dir / "bin/korrin", *tool, {"x"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramName, ::testing::ValuesIn(program_name_cases),
                         CaseName{});

TEST(EmptyArgumentVector, KorrinGetsExactlyThreeArguments) {
    for (const Tool* tool : both_tools()) {
        SCOPED_TRACE(tool->name);
        TempDir dir;
        std::string launcher = install(dir / "bin", *tool);
        Launch launch = launch_of(launcher);
        // Also removes the path that launch_of put in argv[0]. Where Linux substitutes a single
        // empty string for an empty vector, the expectation stays the same, since argv[0] is
        // dropped.
        launch.argv.clear();  // argc == 0, argv == {NULL}
        Outcome outcome = run(launch);
        expect_korrin(outcome, korrin_argv(dir / "bin/korrin", *tool));
    }
}

// Copies and links under other names still forward the built-in name.
TEST(ToolName, ComesFromTheBuildNotTheFileName) {
    for (const Tool* tool : both_tools()) {
        SCOPED_TRACE(tool->name);
        // Comparing addresses works because both_tools returns pointers to the same objects that
        // drelby() and oskin() refer to.
        const Tool& other = tool == &drelby() ? oskin() : drelby();
        TempDir dir;
        std::string launcher = install(dir / "bin", *tool, true, other.name);  // a copy named like the other
        // The link target is relative, so it resolves within bin, next to the copy.
        make_symlink(other.name, dir / "bin/link-to-copy");
        for (const std::string& path : {launcher, dir / "bin/link-to-copy"}) {
            SCOPED_TRACE(path);
            Outcome outcome = run(launch_of(path, {"a"}));
            expect_korrin(outcome, korrin_argv(dir / "bin/korrin", *tool, {"a"}));
        }
    }
}

TEST(Process, KeepsPidAndExactEnvironment) {
    // The last row has entries that a parse and rebuild would damage: no equals sign, an empty
    // name, X set twice, invalid UTF-8 and a line feed. The vectors are compared in order, so
    // swapping X=1 and X=2 would fail too.
    const std::vector<std::vector<std::string>> environments = {
        {},
        {"PATH=/nonexistent", "HOME=/", "LANG=de_DE.UTF-8", "LC_ALL=fr_FR"},
        {"NO_EQUALS_SIGN", "EMPTY=", "=leading", "X=1", "X=2", "\xff\xfe=\x80", "NL=a\nb"},
    };
    for (const auto& env : environments) {
        TempDir dir;
        std::string launcher = install(dir / "bin", drelby());
        Launch launch = launch_of(launcher);
        launch.env = env;
        Outcome outcome = run(launch);
        expect_korrin(outcome, korrin_argv(dir / "bin/korrin", drelby()));
        // The ASSERT in expect_korrin returns from that helper alone, so a launch without a report
        // still gets here and must not be dereferenced.
        if (!outcome.report) continue;
        EXPECT_EQ(printable(outcome.report->env), printable(outcome.env));
        // An exec keeps the pid, whereas a forked child would report a different one.
        EXPECT_EQ(outcome.report->pid, outcome.pid) << "korrin must replace the launcher, not run as a child";
    }
}

}  // namespace
}  // namespace e2e
