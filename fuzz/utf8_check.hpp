#pragma once

// A UTF-8 validator written independently of the launcher's decoder: it
// decodes each code point and checks it against the ranges Unicode allows.

#include <cstddef>
#include <cstdint>
#include <string_view>

// What a lead byte announces: the length of its sequence (0 for a byte that
// cannot start one) and the code-point bits it carries itself.
struct Lead {
    std::size_t length;
    std::uint32_t bits;
};

inline Lead decode_lead(std::uint8_t lead) {
    if (lead < 0x80) return {1, lead};
    if ((lead & 0xE0) == 0xC0) return {2, lead & 0x1Fu};
    if ((lead & 0xF0) == 0xE0) return {3, lead & 0x0Fu};
    if ((lead & 0xF8) == 0xF0) return {4, lead & 0x07u};
    return {0, 0};
}

// The smallest code point a sequence of each length may encode; anything
// smaller is an overlong form.
inline constexpr std::uint32_t SMALLEST_OF_LENGTH[] = {0, 0, 0x80, 0x800, 0x10000};

inline bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto [length, code] = decode_lead(static_cast<std::uint8_t>(text[i]));
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<std::uint8_t>(text[i + k]);
            if ((byte & 0xC0) != 0x80) return false;
            code = (code << 6) | (byte & 0x3Fu);
        }
        if (code < SMALLEST_OF_LENGTH[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}
