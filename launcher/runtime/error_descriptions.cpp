// The launcher's runtime: looks a code up in the generated table, and words
// a code the C library does not know as it does. It must stay a lookup.

#include "error_descriptions.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "decimal.hpp"
#include "error_table.hpp"

namespace {

// Copies what fits of the C string `text` and a NUL; false if it did not all
// fit.
bool copy_text(const char* text, char* buffer, std::size_t size) {
    if (size == 0) return false;
    std::size_t copied = 0;
    for (; text[copied] != '\0' && copied + 1 < size; ++copied) buffer[copied] = text[copied];
    buffer[copied] = '\0';
    return text[copied] == '\0';
}

// "Unknown error N", as the C library words a code it does not know.
const char* unknown_error(int code, char (&text)[32]) {
    constexpr std::string_view PREFIX = "Unknown error ";
    runtime::Decimal digits{};
    const std::size_t count = runtime::write_decimal(code, digits);
    std::size_t length = 0;
    for (const char letter : PREFIX) text[length++] = letter;
    for (std::size_t i = 0; i < count; ++i) text[length++] = digits[i];
    text[length] = '\0';
    return text;
}

// The length of a known code's text, from where the next one starts: the
// texts lie in the order of their codes, each followed by its NUL, and the
// literal ends with one NUL more.
std::size_t text_length(int code) {
    using runtime::ERROR_TABLE_SIZE, runtime::ERROR_TEXT_OFFSETS, runtime::ERROR_TEXTS, runtime::NO_TEXT;
    int next = code + 1;
    while (next < ERROR_TABLE_SIZE && ERROR_TEXT_OFFSETS[next] == NO_TEXT) ++next;
    const std::size_t end = next < ERROR_TABLE_SIZE ? ERROR_TEXT_OFFSETS[next] : sizeof ERROR_TEXTS - 1;
    return end - 1 - ERROR_TEXT_OFFSETS[code];
}

}  // namespace

int runtime::describe_error(int code, char* buffer, std::size_t size) {
    if (code >= 0 && code < ERROR_TABLE_SIZE && ERROR_TEXT_OFFSETS[code] != NO_TEXT) {
        if (size == 0) return ERANGE;
        const std::size_t length = text_length(code);
        const std::size_t copied = length < size ? length : size - 1;
        std::memcpy(buffer, &ERROR_TEXTS[ERROR_TEXT_OFFSETS[code]], copied);
        buffer[copied] = '\0';
        return copied == length ? 0 : ERANGE;
    }
    char text[32];
    copy_text(unknown_error(code, text), buffer, size);
    return EINVAL;
}
