// Measures what a launcher adds to the start of korrin. Every variant is
// spawned and waited for, round after round, each round visiting every
// variant once, so that drift of the machine (frequency, other load) falls on
// all of them alike. It prints medians and ratios; it judges nothing.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "binary_kind.hpp"
#include "machine.hpp"
#include "stand_in_status.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Options {
    long launches = 5000;
    long warmups = 50;
    std::string stand_in = BENCH_STAND_IN;
    std::string floor = BENCH_FLOOR;
    std::string drelby_lean = BENCH_DRELBY_LEAN;
    std::string drelby_static = BENCH_DRELBY_STATIC;
    std::string drelby_dynamic = BENCH_DRELBY_DYNAMIC;
};

constexpr const char* USAGE =
    "usage: launch_bench [--launches N] [--quick]\n"
    "  --launches N  timed launches of each variant (default 5000)\n"
    "  --quick       a few launches only, to prove that every variant works\n";

bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--quick") {
            options.launches = 20;
            options.warmups = 2;
        } else if (arg == "--launches" && has_value) {
            char* end = nullptr;
            options.launches = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || options.launches < 1) return false;
        } else {
            return false;
        }
    }
    return true;
}

// One thing to start: an executable and the argument vector it gets.
struct Variant {
    std::string name;
    std::string path;
    std::vector<std::string> args; // argv[0] first
    std::vector<char*> argv;       // pointers into args, null-terminated
    std::vector<long> nanoseconds;
    long minor_faults = 0;  // summed over the timed launches

    Variant(std::string name_, std::string path_, std::vector<std::string> rest)
        : name(std::move(name_)), path(std::move(path_)) {
        args.push_back(path);
        args.insert(args.end(), rest.begin(), rest.end());
    }
    void prepare() {
        argv.clear();
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
    }
};

// Spawns `variant` once and waits for it. Returns the wall time in
// nanoseconds, or -1 (with a message) when it did not end with the status of
// the stand-in reached in multicall mode; `faults` gets the minor page faults
// of the child, launcher and korrin together.
long launch_once(Variant& variant, long& faults) {
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, variant.path.c_str(), nullptr, nullptr,
                               variant.argv.data(), environ);
    if (rc != 0) {
        std::fprintf(stderr, "launch_bench: cannot start %s (%s): %s\n",
                     variant.name.c_str(), variant.path.c_str(), std::strerror(rc));
        return -1;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("launch_bench: wait4");
            return -1;
        }
    }
    faults = usage.ru_minflt;
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "launch_bench: %s was killed by signal %d\n", variant.name.c_str(),
                     WTERMSIG(status));
        return -1;
    }
    if (WEXITSTATUS(status) != STAND_IN_REACHED) {
        std::fprintf(stderr,
                     "launch_bench: %s exited with status %d: it did not reach the korrin"
                     " stand-in in multicall mode, so its time would mean nothing\n",
                     variant.name.c_str(), WEXITSTATUS(status));
        return -1;
    }
    return (end.tv_sec - start.tv_sec) * 1'000'000'000L + (end.tv_nsec - start.tv_nsec);
}

// Every variant once per round, the first one rotating so that none always
// follows the same neighbour. Progress goes to standard error, a line for
// each tenth of the rounds.
bool run_rounds(std::vector<Variant>& variants, long rounds, bool keep) {
    const std::size_t count = variants.size();
    const long step = std::max(rounds / 10, 1L);
    for (long round = 0; round < rounds; ++round) {
        if (keep && round % step == 0) {
            std::fprintf(stderr, "launch_bench: round %ld of %ld\n", round + 1, rounds);
        }
        for (std::size_t i = 0; i < count; ++i) {
            Variant& variant = variants[(i + static_cast<std::size_t>(round)) % count];
            long faults = 0;
            const long ns = launch_once(variant, faults);
            if (ns < 0) return false;
            if (keep) {
                variant.nanoseconds.push_back(ns);
                variant.minor_faults += faults;
            }
        }
    }
    return true;
}

double median_us(std::vector<long> samples) {
    const auto middle = samples.begin() + static_cast<long>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return static_cast<double>(*middle) / 1000.0;
}

// A private directory per variant, each holding its own copies of the
// launcher and of the stand-in under the name korrin, as an installation
// would place them.
struct Workspace {
    fs::path root;

    bool create() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/launch_bench.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("launch_bench: mkdtemp");
            return false;
        }
        root = pattern;
        return true;
    }
    ~Workspace() {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
    // Creates `dir` under the root with korrin (a copy of the stand-in) in it.
    fs::path directory(const std::string& dir, const std::string& stand_in) {
        const fs::path path = root / dir;
        fs::create_directory(path);
        fs::copy_file(stand_in, path / "korrin");
        return path;
    }
};

void write_script(const fs::path& path) {
    std::ofstream(path) << "#!/bin/sh\nexec \"${0%/*}/korrin\" __multicall drelby \"$@\"\n";
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
}

std::vector<std::string> thousand_arguments() {
    std::vector<std::string> args;
    for (int i = 1; i <= 1000; ++i) args.push_back("argument-" + std::to_string(i));
    return args;
}

// 16 arguments of 64 KiB: 1 MiB in all, each well below the kernel's limit
// for a single argument (128 KiB).
std::vector<std::string> megabyte_of_arguments() {
    return std::vector<std::string>(16, std::string(64 * 1024, 'x'));
}

// What the arguments occupy in an argument vector, each with its NUL.
std::string size_text(const std::vector<std::string>& args) {
    std::size_t bytes = 0;
    for (const auto& arg : args) bytes += arg.size() + 1;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    return text;
}

std::vector<std::string> with_marker(const std::vector<std::string>& args) {
    std::vector<std::string> out = {"__multicall", "drelby"};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

// The variants: each an executable in a directory of its own beside a copy
// of the stand-in, started with one of the argument sets.
struct Variants {
    std::vector<Variant> all;

    std::size_t add(std::string name, const fs::path& path, std::vector<std::string> args) {
        all.emplace_back(std::move(name), path.string(), std::move(args));
        return all.size() - 1;
    }
    const Variant& operator[](std::size_t i) const { return all[i]; }
};

double ratio(double time, double baseline) { return time / baseline; }

double faults_per_launch(const Variant& variant) {
    return static_cast<double>(variant.minor_faults) / static_cast<double>(variant.nanoseconds.size());
}

std::string file_size(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? std::string{"?"} : std::to_string(size);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    Workspace workspace;
    if (!workspace.create()) return 1;
    const std::vector<std::string> none;
    const auto thousand = thousand_arguments();
    const auto megabyte = megabyte_of_arguments();
    // The launcher of the argument rows: the lean one where it exists, else
    // the static one, else the dynamic one.
    const bool have_lean = !options.drelby_lean.empty();
    const bool have_floor = !options.floor.empty();
    const std::string& drelby = have_lean                        ? options.drelby_lean
                                : !options.drelby_static.empty() ? options.drelby_static
                                                                 : options.drelby_dynamic;

    struct Start {
        const char* label;
        std::size_t none, thousand, megabyte;
    };
    Variants variants;
    Start direct{}, floor{}, lean{}, glibc_static{}, glibc_dynamic{}, sh{};
    std::vector<std::pair<const Start*, std::string>> files;
    try {
        const auto place = [&](const char* dir, const std::string& file) {
            const fs::path path = workspace.directory(dir, options.stand_in) / "drelby";
            fs::copy_file(file, path);
            return path;
        };
        const auto all_sets = [&](const char* label, const fs::path& path, bool with_marker_words) {
            const auto args = [&](const std::vector<std::string>& set) {
                return with_marker_words ? with_marker(set) : set;
            };
            return Start{label, variants.add(std::string{label}, path, args(none)),
                         variants.add(std::string{label} + " 1000", path, args(thousand)),
                         variants.add(std::string{label} + " 1MiB", path, args(megabyte))};
        };
        const auto once = [&](const char* label, const char* dir, const std::string& file) {
            if (file.empty()) return Start{};  // not built here
            const std::size_t i = variants.add(label, place(dir, file), none);
            return Start{label, i, i, i};
        };
        const fs::path korrin = workspace.directory("direct", options.stand_in) / "korrin";
        direct = all_sets("korrin started directly (baseline)", korrin, true);
        if (have_floor) floor = all_sets("floor: readlink, stat, execve -> korrin", place("floor", options.floor), false);
        const fs::path shipped = place("drelby", drelby);
        if (have_lean) {
            lean = all_sets("drelby, lean runtime -> korrin", shipped, false);
            glibc_static = once("drelby, glibc static -> korrin", "static", options.drelby_static);
        } else {
            glibc_static = all_sets("drelby, glibc static -> korrin", shipped, false);
        }
        glibc_dynamic = once("drelby, glibc dynamic -> korrin", "dynamic", options.drelby_dynamic);
        const fs::path script = workspace.directory("sh", options.stand_in) / "drelby";
        write_script(script);
        const std::size_t i = variants.add("sh", script, none);
        sh = Start{"sh script with exec -> korrin", i, i, i};
        files = {{&direct, options.stand_in}, {&floor, options.floor}, {&lean, options.drelby_lean},
                 {&glibc_static, options.drelby_static}, {&glibc_dynamic, options.drelby_dynamic},
                 {&sh, script.string()}};
    } catch (const fs::filesystem_error& e) {
        std::fprintf(stderr, "launch_bench: %s\n", e.what());
        return 1;
    }
    for (auto& variant : variants.all) variant.prepare();

    // A launcher that misses its korrin falls back to one in the working
    // directory; the root of the workspace has none, so such a launch fails.
    if (chdir(workspace.root.c_str()) != 0) {
        std::perror("launch_bench: chdir");
        return 1;
    }

    // The first round checks every variant; the rest warm the caches.
    std::fprintf(stderr, "launch_bench: %zu variants, %ld warm-up and %ld timed rounds\n", variants.all.size(),
                 options.warmups, options.launches);
    if (!run_rounds(variants.all, options.warmups, false)) return 1;
    if (!run_rounds(variants.all, options.launches, true)) return 1;

    std::vector<double> median;
    for (const auto& variant : variants.all) median.push_back(median_us(variant.nanoseconds));

    print_machine();
    std::printf("launches: %ld per variant, interleaved round-robin after %ld warm-up rounds\n",
                options.launches, options.warmups);
    for (const auto& [name, path] : {std::pair{"drelby (lean)", options.drelby_lean},
                                     {"drelby (glibc static)", options.drelby_static},
                                     {"drelby (glibc dynamic)", options.drelby_dynamic},
                                     {"floor", options.floor}, {"korrin stand-in", options.stand_in}}) {
        std::printf("%s: %s\n", name, path.empty() ? "not built here" : binary_kind(path).c_str());
    }
    std::printf("\n");

    // Minor page faults are those of the whole child, from its spawn to
    // korrin's exit; "added" is what comes on top of the direct start.
    const double base = median[direct.none];
    const double base_faults = faults_per_launch(variants[direct.none]);
    const double floor_ratio = have_floor ? ratio(median[floor.none], base) : 0.0;
    std::printf("Start of korrin with no arguments\n");
    std::printf("%-40s %8s %11s %7s %9s %7s %7s\n", "variant", "file (B)", "median (us)", "ratio", "to floor",
                "faults", "added");
    for (const auto& [start, file] : files) {
        if (start->label == nullptr) continue;
        const Variant& variant = variants[start->none];
        const double faults = faults_per_launch(variant);
        std::printf("%-40s %8s %11.1f %6.2fx %+9.2f %7.1f %+7.1f\n", start->label, file_size(file).c_str(),
                    median[start->none], ratio(median[start->none], base),
                    ratio(median[start->none], base) - floor_ratio, faults, faults - base_faults);
    }

    const Start& shown = have_lean ? lean : glibc_static;
    std::printf("\nCost against the size of the arguments: time added to the direct start with the same arguments\n"
                "(%s)\n",
                shown.label);
    std::printf("%-26s %12s %12s %12s %13s\n", "arguments", "direct (us)", "floor (us)", "drelby (us)",
                "drelby/floor");
    struct Row {
        std::string label;
        std::size_t Start::*set;
    };
    const Row rows[] = {
        {"none", &Start::none},
        {"1,000 (" + size_text(thousand) + ")", &Start::thousand},
        {"16 x 64 KiB (" + size_text(megabyte) + ")", &Start::megabyte},
    };
    for (const auto& row : rows) {
        const double at_direct = median[direct.*row.set];
        const double floor_added = have_floor ? median[floor.*row.set] - at_direct : 0.0;
        const double drelby_added = median[shown.*row.set] - at_direct;
        std::printf("%-26s %12.1f %+12.1f %+12.1f %12.2fx\n", row.label.c_str(), at_direct, floor_added, drelby_added,
                    drelby_added / floor_added);
    }
    std::printf("Absolute times vary between machines; compare the ratios.\n");
    return 0;
}
