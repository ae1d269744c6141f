// The launcher's runtime: the memory and string functions that the compiler
// and the C++ library call, as plain loops. The launcher moves few bytes (a
// path, a message; never its arguments), so only copying, filling and
// measuring go a word at a time, the rest a byte at a time. Built with -fno-builtin and
// without loop-pattern distribution, so that the compiler does not turn a
// loop back into a call of the function it is in. Add nothing that neither
// the launcher nor the compiler calls.

#include <cstddef>
#include <cstdint>

namespace {

// A word that may lie at any address and alias anything.
using Word = unsigned long __attribute__((may_alias, aligned(1)));

}  // namespace

extern "C" {

void* memcpy(void* __restrict destination, const void* __restrict source, std::size_t size) noexcept {
    auto* into = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    std::size_t done = 0;
    for (; done + sizeof(Word) <= size; done += sizeof(Word)) {
        *reinterpret_cast<Word*>(into + done) = *reinterpret_cast<const Word*>(from + done);
    }
    for (; done < size; ++done) into[done] = from[done];
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t size) noexcept {
    auto* into = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (into < from) {
        for (std::size_t i = 0; i < size; ++i) into[i] = from[i];
    } else {
        for (std::size_t i = size; i > 0; --i) into[i - 1] = from[i - 1];
    }
    return destination;
}

void* memset(void* destination, int value, std::size_t size) noexcept {
    auto* into = static_cast<unsigned char*>(destination);
    const auto byte = static_cast<unsigned char>(value);
    const unsigned long word = byte * (~0UL / 0xFF);  // the byte in every byte of a word
    std::size_t done = 0;
    for (; done + sizeof(Word) <= size; done += sizeof(Word)) *reinterpret_cast<Word*>(into + done) = word;
    for (; done < size; ++done) into[done] = byte;
    return destination;
}

void* memchr(const void* bytes, int value, std::size_t size) noexcept {
    const auto* from = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): C's memchr takes const and returns non-const.
        if (from[i] == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(from + i);
    }
    return nullptr;
}

// A word at a time once the address is a word's: an aligned word never
// reaches into another page, so reading past the NUL within it is safe.
std::size_t strlen(const char* text) noexcept {
    const char* end = text;
    for (; reinterpret_cast<std::uintptr_t>(end) % sizeof(Word) != 0; ++end) {
        if (*end == '\0') return static_cast<std::size_t>(end - text);
    }
    constexpr unsigned long ONES = ~0UL / 0xFF;  // 0x01 in every byte
    constexpr unsigned long HIGHS = ONES << 7;   // 0x80 in every byte
    // Non-zero exactly when one of the word's bytes is zero.
    for (Word word = *reinterpret_cast<const Word*>(end); ((word - ONES) & ~word & HIGHS) == 0;
         word = *reinterpret_cast<const Word*>(end)) {
        end += sizeof(Word);
    }
    while (*end != '\0') ++end;
    return static_cast<std::size_t>(end - text);
}

}  // extern "C"
