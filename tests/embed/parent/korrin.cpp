// The parent's own korrin: says that it is this one, and what it was handed.
#include <cstdio>

int main(int argc, char** argv) {
    std::printf("parent korrin");
    for (int i = 1; i < argc; ++i) std::printf(" %s", argv[i]);
    std::printf("\n");
    return 0;
}
