// Reads byte strings, one per line in hexadecimal, and writes display_path of
// each the same way, for comparison with another decoder.

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "messages.hpp"

namespace {

// Takes lower-case digits only, the form to_hex writes; -1 makes from_hex reject the rest, 'A'
// included.
int hex_value(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

// An odd length fails before `bytes` is touched, a bad digit only after earlier pairs have gone
// into it.
bool from_hex(std::string_view hex, std::string& bytes) {
    if (hex.size() % 2 != 0) return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_value(hex[i]), low = hex_value(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string to_hex(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : bytes) {
        // Where char is signed, 0xC3 would be negative and index before DIGITS; unsigned, it gives
        // 12 and 3, "c3".
        const auto value = static_cast<unsigned char>(byte);
        hex += DIGITS[value >> 4];
        hex += DIGITS[value & 0xF];
    }
    return hex;
}

}  // namespace

int main() {
    std::string line, bytes;
    while (std::getline(std::cin, line)) {
        // An empty line decodes to an empty string and still gets its output line, so input and
        // output stay paired.
        if (!from_hex(line, bytes)) {
            std::fprintf(stderr, "not a hexadecimal byte string: %s\n", line.c_str());
            return 2;
        }
        std::cout << to_hex(display_path(bytes)) << '\n';
    }
    // Flushing here lets a failed write show in the status: 1, against 2 for bad input.
    return std::cout.flush() ? 0 : 1;
}
