// The cheapest korrin there is: it does nothing but tell the benchmark, by
// its exit status, whether it was started as drelby in multicall mode.

#include <cstring>

#include "stand_in_status.hpp"

int main(int argc, char** argv) {
    const bool reached = argc > 2 && std::strcmp(argv[1], "__multicall") == 0 &&
                         std::strcmp(argv[2], "drelby") == 0;
    return reached ? STAND_IN_REACHED : STAND_IN_MISUSED;
}
