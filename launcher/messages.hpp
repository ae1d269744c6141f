#pragma once

// Every text a launcher can print, and the two helpers that render paths and
// operating-system errors inside them.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "launch_error.hpp"

// Bytes decoded as UTF-8; each maximal invalid subpart becomes one U+FFFD.
// Nothing is escaped: control characters and line feeds stay as they are.
std::string display_path(std::string_view path);
// The same, appended to `shown`.
void append_display_path(std::string& shown, std::string_view path);

// The C library's description of `code` in its default locale, followed by
// " (os error N)".
std::string os_error_text(int code);

LaunchError current_exe_failed(int code);
LaunchError no_executable_directory();
LaunchError path_contains_nul(std::string_view path);
LaunchError argument_contains_nul();
LaunchError exec_failed(std::string_view path, int code);

// The bytes of a string literal without its NUL, measured by its type; a
// string_view made from the pointer alone is measured when it runs at -Os.
template <std::size_t SIZE>
// NOLINTNEXTLINE(modernize-avoid-c-arrays): a string literal, measured by its type.
constexpr std::string_view literal(const char (&text)[SIZE]) {
    return {std::data(text), SIZE - 1};
}

// Written when memory runs out; writing it must not need memory. Arrays
// rather than string_view objects, which -Os would keep in memory (and
// relocate) to load them from there; aligned as characters are, not padded
// as larger data may be.
// NOLINTBEGIN(modernize-avoid-c-arrays): see above.
alignas(1) inline constexpr char MEMORY_EXHAUSTED[] = "memory exhausted";
// Put before what the C++ library names when it refuses a request the
// launcher never makes; also needs no memory.
alignas(1) inline constexpr char INTERNAL_ERROR_PREFIX[] = "internal error: ";
// NOLINTEND(modernize-avoid-c-arrays)
