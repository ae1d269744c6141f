// Built as a launcher is (its runtime, no_exceptions.cpp) and with the C++
// library's assertions on, as distributions build: breaks a precondition
// that the library checks then, and returns if nothing stopped it.

#include <new>
#include <string_view>

#include "error_output.hpp"

int main(int argc, char* /*argv*/[]) {
    std::set_new_handler(exit_reporting_out_of_memory);
    // Empty however the compiler looks at it: no program has that many
    // arguments here.
    const std::string_view empty = argc > 100000 ? "never" : "";
    return empty.front() == 'n' ? 1 : 0;
}
