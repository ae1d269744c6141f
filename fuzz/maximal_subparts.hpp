#pragma once

// An independent count of the U+FFFD characters that replacing each maximal
// invalid subpart of some bytes yields. It works on code-point arithmetic
// rather than on the table of allowed byte ranges: a run of bytes fits when
// the code points whose UTF-8 form starts with it include a Unicode scalar
// value of the length its lead byte announces.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "utf8_check.hpp"

namespace reference {

enum class Fit { none, prefix, whole };

inline Fit fit(std::string_view bytes) {
    auto [length, bits] = decode_lead(static_cast<std::uint8_t>(bytes[0]));
    if (length == 0 || bytes.size() > length) return Fit::none;
    for (std::size_t k = 1; k < bytes.size(); ++k) {
        const auto byte = static_cast<std::uint8_t>(bytes[k]);
        if ((byte & 0xC0) != 0x80) return Fit::none;
        bits = (bits << 6) | (byte & 0x3Fu);
    }

    // The code points this start can still become, cut to those a sequence
    // of this length may encode (no overlong form, nothing past U+10FFFF).
    const auto missing_bits = static_cast<unsigned>(6 * (length - bytes.size()));
    const std::uint32_t low = std::max(bits << missing_bits, SMALLEST_OF_LENGTH[length]);
    const std::uint32_t high = std::min((bits << missing_bits) | ((1u << missing_bits) - 1), 0x10FFFFu);
    if (low > high) return Fit::none;
    if (low >= 0xD800 && high <= 0xDFFF) return Fit::none;  // surrogates only
    return bytes.size() == length ? Fit::whole : Fit::prefix;
}

// U+FFFD characters expected in the shown text: one for each maximal
// invalid subpart, plus those that were in the input already.
inline std::size_t expected_replacements(std::string_view text) {
    std::size_t count = 0;
    while (!text.empty()) {
        std::size_t taken = 0;
        Fit last = Fit::none;
        for (std::size_t k = 1; k <= std::min<std::size_t>(4, text.size()); ++k) {
            const Fit this_fit = fit(text.substr(0, k));
            if (this_fit == Fit::none) break;
            taken = k, last = this_fit;
            if (this_fit == Fit::whole) break;
        }
        if (last == Fit::whole) {
            if (text.substr(0, taken) == "\xEF\xBF\xBD") ++count;
        } else {
            ++count;
            taken = std::max<std::size_t>(taken, 1);
        }
        text.remove_prefix(taken);
    }
    return count;
}

}  // namespace reference
