#pragma once

// The decimal digits of a number, as std::to_string writes them, for the
// message texts of the launcher and of the runtime; it allocates nothing.

#include <array>
#include <cstddef>

namespace runtime {

// A sign and the ten digits of the largest int.
inline constexpr std::size_t DECIMAL_SIZE = 11;
using Decimal = std::array<char, DECIMAL_SIZE>;

// Writes `value` into `text` (no NUL); returns how many characters it wrote.
constexpr std::size_t write_decimal(int value, Decimal& text) {
    unsigned int magnitude = value < 0 ? 0U - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    std::size_t length = value < 0 ? 1U : 0U;
    for (unsigned int rest = magnitude; (rest /= 10) != 0;) ++length;
    const std::size_t size = length + 1;
    if (value < 0) text[0] = '-';
    do text[length--] = static_cast<char>('0' + magnitude % 10);
    while ((magnitude /= 10) != 0);
    return size;
}

}  // namespace runtime
