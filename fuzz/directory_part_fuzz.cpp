// Properties of directory_part and candidate_path on arbitrary paths: the
// directory is the one a plain model of components gives, it is a prefix of
// the path, it fails exactly when the path has no last component, and the
// candidate is the bare name or the directory joined with "/korrin".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "property.hpp"
#include "target_path.hpp"

namespace {

// The directory computed the long way: split the path at every slash, keep
// the pieces that count as components (not empty, and not a "." other than
// the first piece), and cut the path after the component before the last
// one. Nothing when no component is left.
std::optional<std::string_view> model_directory(std::string_view path) {
    std::vector<std::size_t> component_ends;
    std::size_t start = 0;
    for (std::size_t index = 0;; ++index) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view piece = path.substr(start, end - start);
        if (!piece.empty() && (piece != "." || index == 0)) component_ends.push_back(end);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (component_ends.empty()) return std::nullopt;
    if (component_ends.size() >= 2) return path.substr(0, component_ends[component_ends.size() - 2]);
    return path.front() == '/' ? path.substr(0, 1) : std::string_view{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const auto directory = directory_part(path);
    const auto expected = model_directory(path);

    require(directory.has_value() == expected.has_value(), "no directory exactly when there is no last component");
    if (!directory) return 0;
    const std::string_view found = *directory;

    require(found.size() < path.size() && path.starts_with(found), "the directory is a proper prefix of the path");
    require(found == *expected, "the directory ends after the component before the last one");
    require(found.size() <= 1 || found.back() != '/', "only the root keeps a trailing slash");

    const std::string candidate = candidate_path(found);
    std::string joined = "korrin";
    if (found == "/") {
        joined = "/korrin";
    } else if (!found.empty()) {
        joined = std::string(found) + "/korrin";
    }
    require(candidate == joined, "the candidate is \"korrin\" or the directory joined with \"/korrin\"");
    return 0;
}
