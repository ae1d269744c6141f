// Properties of display_path on arbitrary bytes: the result is valid UTF-8,
// valid text comes back unchanged, and showing a shown path changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "messages.hpp"
#include "utf8_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string shown = display_path(input);

    if (!is_valid_utf8(shown)) std::abort();
    if (is_valid_utf8(input) && shown != input) std::abort();
    if (display_path(shown) != shown) std::abort();
    // Each replacement stands for at least one input byte.
    if (shown.size() > 3 * input.size()) std::abort();
    return 0;
}
