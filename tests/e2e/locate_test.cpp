// Which korrin a launcher starts: the one beside its own executable file
// (as the kernel resolved it), else the bare name in the working directory,
// never anything on PATH; and how long or vanished own paths behave.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "checks.h"

namespace e2e {
namespace {

// A layout built in a fresh directory, and what running it must give.
struct Arranged {
    std::string exec;     // path handed to execve
    std::string cwd;
    std::vector<std::string> env{"E2E=1"};
    std::string korrin;   // korrin's expected argv[0]; empty when the launch fails
    std::string error;    // the expected line otherwise
};

Arranged runs(std::string exec, std::string cwd, std::string korrin) {
    return {.exec = std::move(exec), .cwd = std::move(cwd), .korrin = std::move(korrin), .error = {}};
}

Arranged fails(std::string exec, std::string cwd, std::string error) {
    return {.exec = std::move(exec), .cwd = std::move(cwd), .korrin = {}, .error = std::move(error)};
}

struct LocateCase {
    const char* name;
    std::function<Arranged(const TempDir&)> arrange;
};

// An empty working directory, so that a wrong fallback finds nothing.
std::string empty_cwd(const TempDir& dir) {
    make_dir(dir / "work");
    return dir / "work";
}

// A working directory holding a runnable korrin: a launcher that wrongly
// falls back lands here.
std::string cwd_with_korrin(const TempDir& dir) {
    make_dir(dir / "work");
    copy_file(probe_binary(), dir / "work/korrin");
    return dir / "work";
}

const LocateCase locate_cases[] = {
    {"beside_wins_over_cwd",
     [](const TempDir& d) {
         return runs(install(d / "bin", drelby()), cwd_with_korrin(d), d / "bin/korrin");
     }},
    {"relative_exec_path",
     [](const TempDir& d) {
         install(d / "bin", drelby());
         return runs("./drelby", d / "bin", d / "bin/korrin");
     }},
    {"symlink_from_other_directory",
     [](const TempDir& d) {
         install(d / "real", drelby());
         make_dir(d / "links");
         make_symlink("../real/drelby", d / "links/drelby");
         make_dir(d / "links/korrin");  // would fail if the link's directory were used
         return runs(d / "links/drelby", empty_cwd(d), d / "real/korrin");
     }},
    {"symlinked_directory_on_the_way",
     [](const TempDir& d) {
         install(d / "real", drelby());
         make_symlink("real", d / "alias");
         return runs(d / "alias/drelby", empty_cwd(d), d / "real/korrin");
     }},
    {"fallback_to_working_directory",
     [](const TempDir& d) {
         return runs(install(d / "bin", drelby(), false), cwd_with_korrin(d), "korrin");
     }},
    {"fallback_finds_nothing",
     [](const TempDir& d) {
         return fails(install(d / "bin", drelby(), false), empty_cwd(d), exec_failed("korrin", enoent));
     }},
    {"path_is_never_searched",
     [](const TempDir& d) {
         make_dir(d / "path");
         copy_file(probe_binary(), d / "path/korrin");
         Arranged a = fails(install(d / "bin", drelby(), false), empty_cwd(d), exec_failed("korrin", enoent));
         a.env = {"PATH=" + d / "path", "E2E=1"};
         return a;
     }},
    {"korrin_is_a_directory",
     [](const TempDir& d) {
         std::string exec = install(d / "bin", drelby(), false);
         make_dir(d / "bin/korrin");
         return fails(exec, cwd_with_korrin(d), exec_failed(d / "bin/korrin", eacces));
     }},
    {"korrin_not_executable",
     [](const TempDir& d) {
         std::string exec = install(d / "bin", drelby(), false);
         copy_file(probe_binary(), d / "bin/korrin", 0644);
         return fails(exec, cwd_with_korrin(d), exec_failed(d / "bin/korrin", eacces));
     }},
    {"korrin_symlink_chosen_by_link_path",
     [](const TempDir& d) {
         std::string exec = install(d / "bin", drelby(), false);
         make_dir(d / "elsewhere");
         copy_file(probe_binary(), d / "elsewhere/real-korrin");
         make_symlink("../elsewhere/real-korrin", d / "bin/korrin");
         return runs(exec, cwd_with_korrin(d), d / "bin/korrin");
     }},
    {"korrin_dangling_symlink_falls_back",
     [](const TempDir& d) {
         std::string exec = install(d / "bin", drelby(), false);
         make_symlink("nowhere", d / "bin/korrin");
         return runs(exec, cwd_with_korrin(d), "korrin");
     }},
    {"korrin_dangling_symlink_nothing_in_cwd",
     [](const TempDir& d) {
         std::string exec = install(d / "bin", drelby(), false);
         make_symlink("nowhere", d / "bin/korrin");
         return fails(exec, empty_cwd(d), exec_failed("korrin", enoent));
     }},
    {"korrin_symlink_loop_falls_back",
     [](const TempDir& d) {
         std::string exec = install(d / "bin", drelby(), false);
         make_symlink("korrin", d / "bin/korrin");
         return runs(exec, cwd_with_korrin(d), "korrin");
     }},
};

class Locate : public ::testing::TestWithParam<LocateCase> {};

TEST_P(Locate, PicksTheTarget) {
    TempDir dir;
    Arranged arranged = GetParam().arrange(dir);
    Launch launch = launch_of(arranged.exec, {"arg"});
    launch.cwd = arranged.cwd;
    launch.env = arranged.env;
    Outcome outcome = run(launch);
    if (arranged.korrin.empty())
        expect_failure(outcome, arranged.error);
    else
        expect_korrin(outcome, korrin_argv(arranged.korrin, drelby(), {"arg"}));
}

INSTANTIATE_TEST_SUITE_P(Table, Locate, ::testing::ValuesIn(locate_cases),
                         CaseName{});

// Own paths around the first read buffer of the link and its doublings, and
// one of several kilobytes: each must be used whole.
class LongOwnPath : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LongOwnPath, FindsKorrinBeside) {
    TempDir dir;
    std::size_t length = GetParam();
    int dir_fd = -1;
    std::string deep = make_deep_dir(dir.path(), length - std::string("/drelby").size(), &dir_fd);
    copy_file_at(drelby().binary, dir_fd, "drelby");
    copy_file_at(probe_binary(), dir_fd, "korrin");
    close(dir_fd);
    ASSERT_EQ((deep + "/drelby").size(), length);
    Outcome outcome = run(launch_of(deep + "/drelby", {"x"}));
    expect_korrin(outcome, korrin_argv(deep + "/korrin", drelby(), {"x"}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongOwnPath,
                         ::testing::Values(255, 256, 257, 511, 512, 513, 1024, 4000, 4095),
                         ::testing::PrintToStringParamName());

// Run from a file that is already gone: the kernel appends " (deleted)" to
// the link text, which only lengthens the last component.
TEST(UnlinkedLauncher, StillFindsKorrinBeside) {
    for (const Tool* tool : both_tools()) {
        SCOPED_TRACE(tool->name);
        TempDir dir;
        std::string launcher = install(dir / "bin", *tool);
        int fd = open(launcher.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(unlink(launcher.c_str()), 0);
        Launch launch = launch_of(launcher, {"y"});
        launch.exec_fd = fd;
        Outcome outcome = run(launch);
        close(fd);
        expect_korrin(outcome, korrin_argv(dir / "bin/korrin", *tool, {"y"}));
    }
}

}  // namespace
}  // namespace e2e
