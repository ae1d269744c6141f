// Properties of display_path on arbitrary bytes: the result is valid UTF-8,
// valid text comes back unchanged, each maximal invalid subpart becomes
// exactly one U+FFFD (counted by an independent reference), and showing a
// shown path changes nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "maximal_subparts.hpp"
#include "messages.hpp"
#include "property.hpp"
#include "utf8_check.hpp"

namespace {

std::size_t count_replacements(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find("\xEF\xBF\xBD"); at != std::string_view::npos;
         at = text.find("\xEF\xBF\xBD", at + 3)) {
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string shown = display_path(input);

    require(is_valid_utf8(shown), "the shown text is valid UTF-8");
    require(!is_valid_utf8(input) || shown == input, "valid UTF-8 is shown unchanged");
    // In valid UTF-8 every EF BF BD is a U+FFFD, so counting them is exact.
    require(count_replacements(shown) == reference::expected_replacements(input),
            "one U+FFFD for each maximal invalid subpart");
    require(display_path(shown) == shown, "showing a shown text changes nothing");
    // Each replacement stands for at least one input byte.
    require(shown.size() <= 3 * input.size(), "at most three bytes out for each byte in");
    return 0;
}
