/*
 * Wraps the entries of argv as pointer-and-length views and puts two fixed strings in front of
 * them, copying no argument bytes, so argv must outlive both vectors.
 */
#include "argument_vector.hpp"

#include "tool_name.hpp"

// The size test comes first so that a C string is never scanned; `::` reaches the free function,
// which this member's name hides.
bool ExecArgument::contains_nul() const { return size_ != C_STRING && ::contains_nul(bytes()); }

std::string_view ExecArgument::bytes() const {
    if (size_ == C_STRING) return std::string_view{data_};
    return std::string_view{data_, size_};
}

std::vector<ExecArgument> collect_arguments(int argc, const char* const* argv) {
    std::vector<ExecArgument> collected;
    // With argc 0, argc - 1 below would be -1, and the cast would make it an enormous reserve.
    if (argc < 2) return collected;
    collected.reserve(static_cast<std::size_t>(argc - 1));
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): argv is the C argument vector.
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) collected.push_back(ExecArgument::from_c_string(argv[i]));
    return collected;
}

std::vector<ExecArgument> build_argument_vector(const std::vector<ExecArgument>& collected) {
    std::vector<ExecArgument> forwarded;
    // Three collected arguments make five entries, reserved at once.
    forwarded.reserve(collected.size() + 2);
    forwarded.push_back(ExecArgument::from_c_string(static_cast<const char*>(MULTICALL_MARKER)));
    forwarded.push_back(ExecArgument::from_c_string(static_cast<const char*>(TOOL_NAME)));
    for (const ExecArgument& argument : collected) forwarded.push_back(argument);
    return forwarded;
}

bool contains_nul(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }
