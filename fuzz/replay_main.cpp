// Runs a fuzz target without a fuzzing engine: first on every file named on
// the command line (the seed corpus), then on a fixed number of inputs from a
// seeded generator biased toward the bytes that matter to UTF-8 and paths.
// Any broken property aborts the process.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        run(std::string(std::istreambuf_iterator<char>(file), {}));
    }

    const unsigned char interesting[] = {'/',  '.',  'a',  ' ',  '\n', 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                         0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                         0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFE, 0xFF};
    std::mt19937 random(20261220);
    std::uniform_int_distribution<std::size_t> length(0, 24), pick(0, sizeof interesting - 1);
    std::uniform_int_distribution<int> any_byte(0, 255), coin(0, 3);
    constexpr int RANDOM_INPUTS = 200000;
    for (int n = 0; n < RANDOM_INPUTS; ++n) {
        std::string input(length(random), '\0');
        for (char& byte : input) {
            byte = static_cast<char>(coin(random) == 0 ? any_byte(random) : interesting[pick(random)]);
        }
        run(input);
    }
    std::printf("%d corpus files and %d generated inputs checked\n", argc - 1, RANDOM_INPUTS);
    return 0;
}
