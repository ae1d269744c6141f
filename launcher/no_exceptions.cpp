// The launcher is built without exceptions. These definitions stand in for
// the parts of the C++ runtime that would throw, so that none of its
// exception machinery (unwinder, exception allocator with its start-up
// constructor, demangler, exception classes) is linked into the launchers
// or runs at start.
//
// Only the launcher executables link this file; the libraries and the tests
// keep the standard runtime.

#include <cstdlib>
#include <new>

#include "error_output.hpp"

// Replacement allocation functions, as the standard allows: like the
// library's own, they call the installed new-handler until it frees memory
// or ends the process, but they never throw. The launcher always installs a
// handler that ends the process.
// NOLINTBEGIN(cppcoreguidelines-no-malloc): these are the allocator itself.
void* operator new(std::size_t size) {
    for (;;) {
        if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) exit_reporting_out_of_memory();
        handler();
    }
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
// NOLINTEND(cppcoreguidelines-no-malloc)

// libstdc++'s containers report impossible requests (a size beyond
// max_size(), an out-of-range position, a null C string) through these
// helpers. The launcher never makes such a request; should one happen, it
// ends the launch the way every other failure does. libstdc++ declares them
// noreturn already (clang rejects [[noreturn]] added on a later declaration).
// NOLINTBEGIN(cert-dcl58-cpp,cert-dcl50-cpp,bugprone-reserved-identifier): libstdc++'s own helpers.
namespace std {
void __throw_bad_alloc() { exit_reporting_out_of_memory(); }
void __throw_bad_array_new_length() { exit_reporting_out_of_memory(); }
void __throw_length_error(const char* what) { exit_reporting_internal_error(what); }
void __throw_logic_error(const char* what) { exit_reporting_internal_error(what); }
void __throw_out_of_range_fmt(const char* what, ...) { exit_reporting_internal_error(what); }
// A failed check of the library's own preconditions, which a distribution's
// -D_GLIBCXX_ASSERTIONS turns on: reported as the other impossible requests
// are, naming the condition, rather than by the library's abort().
void __glibcxx_assert_fail(const char* /*file*/, int /*line*/, const char* /*function*/,
                           const char* condition) noexcept {
    exit_reporting_internal_error(condition);
}
}  // namespace std
// NOLINTEND(cert-dcl58-cpp,cert-dcl50-cpp,bugprone-reserved-identifier)
