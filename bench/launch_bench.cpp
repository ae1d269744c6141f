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
    std::string drelby = BENCH_DRELBY;
    std::string drelby_dynamic = BENCH_DRELBY_DYNAMIC;
};

constexpr const char* USAGE =
    "usage: launch_bench [--launches N] [--quick]"
    " [--stand-in PATH] [--drelby PATH] [--drelby-dynamic PATH]\n"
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
        } else if (arg == "--stand-in" && has_value) {
            options.stand_in = argv[++i];
        } else if (arg == "--drelby" && has_value) {
            options.drelby = argv[++i];
        } else if (arg == "--drelby-dynamic" && has_value) {
            options.drelby_dynamic = argv[++i];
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
// the stand-in reached in multicall mode.
long launch_once(Variant& variant) {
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
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("launch_bench: waitpid");
            return -1;
        }
    }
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
// follows the same neighbour.
bool run_rounds(std::vector<Variant>& variants, long rounds, bool keep) {
    const std::size_t count = variants.size();
    for (long round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < count; ++i) {
            Variant& variant = variants[(i + static_cast<std::size_t>(round)) % count];
            const long ns = launch_once(variant);
            if (ns < 0) return false;
            if (keep) variant.nanoseconds.push_back(ns);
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

// The variants, in the order main builds them.
enum Which : std::size_t {
    DIRECT, DRELBY, DRELBY_DYNAMIC, SH,
    DIRECT_1000, DRELBY_1000, DIRECT_1MIB, DRELBY_1MIB,
};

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
    std::vector<Variant> variants;
    try {
        const fs::path direct = workspace.directory("direct", options.stand_in);
        const fs::path static_dir = workspace.directory("static", options.stand_in);
        const fs::path dyn = workspace.directory("dynamic", options.stand_in);
        const fs::path sh = workspace.directory("sh", options.stand_in);
        fs::copy_file(options.drelby, static_dir / "drelby");
        fs::copy_file(options.drelby_dynamic, dyn / "drelby");
        write_script(sh / "drelby");

        variants = { // in the order of Which
            {"direct", direct / "korrin", with_marker(none)},
            {"drelby", static_dir / "drelby", none},
            {"drelby_dynamic", dyn / "drelby", none},
            {"sh", sh / "drelby", none},
            {"direct_1000", direct / "korrin", with_marker(thousand)},
            {"drelby_1000", static_dir / "drelby", thousand},
            {"direct_1MiB", direct / "korrin", with_marker(megabyte)},
            {"drelby_1MiB", static_dir / "drelby", megabyte},
        };
    } catch (const fs::filesystem_error& e) {
        std::fprintf(stderr, "launch_bench: %s\n", e.what());
        return 1;
    }
    for (auto& variant : variants) variant.prepare();

    // A launcher that misses its korrin falls back to one in the working
    // directory; the root of the workspace has none, so such a launch fails.
    if (chdir(workspace.root.c_str()) != 0) {
        std::perror("launch_bench: chdir");
        return 1;
    }

    // The first round checks every variant; the rest warm the caches.
    if (!run_rounds(variants, options.warmups, false)) return 1;
    if (!run_rounds(variants, options.launches, true)) return 1;

    std::vector<double> median;
    for (const auto& variant : variants) median.push_back(median_us(variant.nanoseconds));

    print_machine();
    std::printf("launches: %ld per variant, interleaved round-robin after %ld warm-up rounds\n",
                options.launches, options.warmups);
    std::printf("drelby: %s\ndrelby_dynamic: %s\nkorrin stand-in: %s\n\n",
                binary_kind(options.drelby).c_str(), binary_kind(options.drelby_dynamic).c_str(),
                binary_kind(options.stand_in).c_str());

    std::printf("Start of korrin with no arguments\n");
    std::printf("%-40s %12s %8s\n", "variant", "median (us)", "ratio");
    const std::pair<Which, const char*> starts[] = {
        {DIRECT, "korrin started directly (baseline)"},
        {DRELBY, "drelby -> korrin (static)"},
        {DRELBY_DYNAMIC, "drelby -> korrin (dynamic)"},
        {SH, "sh script with exec -> korrin"},
    };
    for (const auto& [which, label] : starts) {
        std::printf("%-40s %12.1f %7.2fx\n", label, median[which], median[which] / median[DIRECT]);
    }

    std::printf("\nCost against the size of the arguments"
                " (static drelby against the direct start with the same arguments)\n");
    std::printf("%-26s %12s %12s %8s %11s\n", "arguments", "direct (us)", "drelby (us)",
                "ratio", "added (us)");
    struct Row { std::string label; Which direct, drelby; };
    const Row rows[] = {
        {"none", DIRECT, DRELBY},
        {"1,000 (" + size_text(thousand) + ")", DIRECT_1000, DRELBY_1000},
        {"16 x 64 KiB (" + size_text(megabyte) + ")", DIRECT_1MIB, DRELBY_1MIB},
    };
    for (const auto& row : rows) {
        std::printf("%-26s %12.1f %12.1f %7.2fx %11.1f\n", row.label.c_str(), median[row.direct],
                    median[row.drelby], median[row.drelby] / median[row.direct],
                    median[row.drelby] - median[row.direct]);
    }
    const double added_none = median[DRELBY] - median[DIRECT];
    const double added_megabyte = median[DRELBY_1MIB] - median[DIRECT_1MIB];
    std::printf("\nadded time with 1 MiB of arguments / added time with none: %.2fx\n",
                added_megabyte / added_none);
    std::printf("Absolute times vary between machines; compare the ratios.\n");
    return 0;
}
