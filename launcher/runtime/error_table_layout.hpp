#pragma once

// The launcher's runtime: the table of error texts, laid out by the
// compiler from the list that the build wrote (error_table.hpp), each text
// under its code as the launcher's processor numbers it. The texts lie in
// the order of their codes, each ended by a NUL, with one NUL more at the
// end; an array of offsets, indexed by code, says where each one starts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runtime {

struct ErrorText {
    int code;
    std::string_view text;
};

inline constexpr std::uint16_t NO_TEXT = 0xFFFF;

// An array indexed as the runtime indexes it, by code or by offset.
template <typename T, std::size_t N>
struct Table {
    T items[N];  // NOLINT(misc-non-private-member-variables-in-classes): an aggregate, filled at compile time
    constexpr const T& operator[](int index) const { return items[static_cast<std::size_t>(index)]; }
};

template <std::size_t N>
consteval int error_table_size(const ErrorText (&source)[N]) {
    int size = 0;
    for (const ErrorText& entry : source) size = entry.code >= size ? entry.code + 1 : size;
    return size;
}

template <std::size_t N>
consteval std::size_t error_texts_size(const ErrorText (&source)[N]) {
    std::size_t size = 1;
    for (const ErrorText& entry : source) size += entry.text.size() + 1;
    return size;
}

template <std::size_t N>
consteval std::array<ErrorText, N> by_code(const ErrorText (&source)[N]) {
    std::array<ErrorText, N> sorted{};
    for (std::size_t i = 0; i < N; ++i) {
        std::size_t place = i;
        for (; place > 0 && sorted[place - 1].code > source[i].code; --place) sorted[place] = sorted[place - 1];
        sorted[place] = source[i];
    }
    return sorted;
}

// Whether the source can be laid out: no two texts for one code (as two
// names of it would give), no negative code, offsets that fit.
template <std::size_t N>
consteval bool error_table_fits(const ErrorText (&source)[N]) {
    if (error_texts_size(source) >= NO_TEXT) return false;
    const std::array<ErrorText, N> sorted = by_code(source);
    for (std::size_t i = 1; i < N; ++i) {
        if (sorted[i - 1].code == sorted[i].code) return false;
    }
    return sorted[0].code >= 0;
}

template <std::size_t SIZE, std::size_t N>
consteval Table<std::uint16_t, SIZE> error_text_offsets(const ErrorText (&source)[N]) {
    Table<std::uint16_t, SIZE> offsets{};
    for (std::uint16_t& slot : offsets.items) slot = NO_TEXT;
    std::size_t offset = 0;
    for (const ErrorText& entry : by_code(source)) {
        offsets.items[static_cast<std::size_t>(entry.code)] = static_cast<std::uint16_t>(offset);
        offset += entry.text.size() + 1;
    }
    return offsets;
}

template <std::size_t SIZE, std::size_t N>
consteval Table<char, SIZE> error_texts(const ErrorText (&source)[N]) {
    Table<char, SIZE> texts{};
    std::size_t offset = 0;
    for (const ErrorText& entry : by_code(source)) {
        for (const char letter : entry.text) texts.items[offset++] = letter;
        texts.items[offset++] = '\0';
    }
    return texts;
}

}  // namespace runtime
