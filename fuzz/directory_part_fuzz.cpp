// Properties of directory_part and candidate_path on arbitrary paths: the
// directory is a prefix of the path, it fails exactly when the path has no
// last component, and the candidate always names korrin.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "target_path.hpp"

namespace {

// A path has no last component when every piece between slashes is empty
// or a "." that is not the first piece.
bool has_last_component(std::string_view path) {
    std::size_t index = 0;
    for (std::size_t start = 0;; ++index) {
        const std::size_t slash = path.find('/', start);
        const std::string_view piece = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (!piece.empty() && (piece != "." || index == 0)) return true;
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const auto directory = directory_part(path);

    if (directory.has_value() != has_last_component(path)) std::abort();
    if (!directory) return 0;

    const std::string_view found = *directory;
    if (found.size() >= path.size() || path.substr(0, found.size()) != found) std::abort();
    // Only the root keeps a trailing slash.
    if (found.size() > 1 && found.back() == '/') std::abort();
    // An absolute path keeps at least the root; a single component has none.
    if (path.front() == '/' && found.empty()) std::abort();
    if (path.find('/') == std::string_view::npos && !found.empty()) std::abort();

    const std::string candidate = candidate_path(found);
    const std::string_view name = "korrin";
    if (candidate.size() < name.size() || candidate.compare(candidate.size() - name.size(), name.size(), name) != 0) {
        std::abort();
    }
    return 0;
}
