#include "argument_vector.hpp"

#include <cstring>

#include "tool_name.hpp"

std::vector<std::string> collect_arguments(int argc, const char* const* argv) {
    std::vector<std::string> collected;
    if (argc < 2) return collected;
    collected.reserve(static_cast<std::size_t>(argc - 1));
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): argv is the C argument vector.
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) collected.emplace_back(argv[i]);
    return collected;
}

std::vector<std::string> build_argument_vector(std::vector<std::string> collected) {
    std::vector<std::string> forwarded;
    forwarded.reserve(collected.size() + 2);
    forwarded.emplace_back(MULTICALL_MARKER);
    forwarded.emplace_back(TOOL_NAME);
    for (std::string& argument : collected) forwarded.push_back(std::move(argument));
    return forwarded;
}

bool contains_nul(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }
