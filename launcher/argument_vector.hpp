#pragma once

// The arguments handed to korrin: taken whole, as bytes, never interpreted,
// and never copied: execv reads them where the kernel put them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A C string, so that execv can take it as it is.
// NOLINTNEXTLINE(modernize-avoid-c-arrays): the literal itself, with its NUL.
alignas(1) inline constexpr char MULTICALL_MARKER[] = "__multicall";

// A byte string that execv can be handed as it stands, because its bytes are
// followed by a NUL. A C string (an argv entry, a literal) ends at its first
// NUL, so it holds none and is never measured: the launcher does not read the
// bytes of its arguments at all. Bytes taken from a std::string are followed
// by its NUL too, but may hold one inside, which exec_target refuses.
class ExecArgument {
public:
    static ExecArgument from_c_string(const char* c_string) { return ExecArgument{c_string, C_STRING}; }
    static ExecArgument from_bytes(const std::string& bytes) { return ExecArgument{bytes.c_str(), bytes.size()}; }
    // The bytes must outlive the argument.
    static ExecArgument from_bytes(std::string&&) = delete;

    [[nodiscard]] const char* c_str() const { return data_; }
    // False for a C string, without reading it.
    [[nodiscard]] bool contains_nul() const;
    // The bytes up to the terminating NUL (a C string is measured here).
    [[nodiscard]] std::string_view bytes() const;

private:
    static constexpr std::size_t C_STRING = static_cast<std::size_t>(-1);
    ExecArgument(const char* data, std::size_t size) : data_{data}, size_{size} {}

    const char* data_;
    std::size_t size_;
};

// argv[1] to argv[argc - 1], stopping early at a null entry. argv[0] is
// dropped; an empty vector (argc == 0) yields no arguments. The result points
// into argv, whose strings live until the exec.
std::vector<ExecArgument> collect_arguments(int argc, const char* const* argv);

// MULTICALL_MARKER, TOOL_NAME, then the collected arguments in order.
std::vector<ExecArgument> build_argument_vector(const std::vector<ExecArgument>& collected);

// Strings handed to execv end at their first NUL, so one inside would
// silently cut the string short.
bool contains_nul(std::string_view bytes);
