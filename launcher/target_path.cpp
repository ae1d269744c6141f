#include "target_path.hpp"

#include "messages.hpp"

namespace {

// Index just past the last non-slash byte before `end`.
std::size_t skip_slashes_back(std::string_view path, std::size_t end) {
    while (end > 0 && path[end - 1] == '/') --end;
    return end;
}

// Index where the component that ends at `end` starts.
std::size_t component_start(std::string_view path, std::size_t end) {
    while (end > 0 && path[end - 1] != '/') --end;
    return end;
}

// A "." that follows a slash is skipped; only a leading "." counts as a
// component.
bool is_skipped_dot(std::string_view path, std::size_t start, std::size_t end) {
    return start > 0 && end - start == 1 && path[start] == '.';
}

}  // namespace

std::expected<std::string_view, LaunchError> directory_part(std::string_view path) {
    // Find the last component, walking back over slashes and skipped dots.
    std::size_t end = skip_slashes_back(path, path.size());
    std::size_t start = component_start(path, end);
    while (end > 0 && is_skipped_dot(path, start, end)) {
        end = skip_slashes_back(path, start);
        start = component_start(path, end);
    }
    if (end == 0) return std::unexpected(no_executable_directory());

    // The directory ends where the component before the last one ends.
    std::size_t directory_end = start;
    while (directory_end > 0) {
        const std::size_t previous_end = skip_slashes_back(path, directory_end);
        if (previous_end == 0) return std::string_view{path.data(), 1};  // only the root is left
        const std::size_t previous_start = component_start(path, previous_end);
        if (!is_skipped_dot(path, previous_start, previous_end)) return std::string_view{path.data(), previous_end};
        directory_end = previous_start;
    }
    return std::string_view{};
}

std::string candidate_path(std::string_view directory) {
    std::string candidate{directory};
    if (!candidate.empty() && candidate.back() != '/') candidate += '/';
    candidate += TARGET_FILE_NAME;
    return candidate;
}
