// The lean runtime's memory and string functions (launcher/runtime/
// string.cpp, built here under names of their own), at every alignment and
// for every length around a word's: the word-at-a-time paths must give what
// a byte at a time gives, on either byte order, and touch nothing outside
// the bytes they were given. The bytes next to a string's end are the ones
// that fool a word-at-a-time search for the NUL (0x01 and 0x80 borrow and
// carry across bytes), in both orders, as big-endian reads them the other
// way round.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <numeric>

extern "C" {
void* runtime_memcpy(void* destination, const void* source, std::size_t size) noexcept;
void* runtime_memmove(void* destination, const void* source, std::size_t size) noexcept;
void* runtime_memset(void* destination, int value, std::size_t size) noexcept;
void* runtime_memchr(const void* bytes, int value, std::size_t size) noexcept;
std::size_t runtime_strlen(const char* text) noexcept;
}

namespace {

constexpr std::size_t WORD = sizeof(unsigned long);
constexpr std::size_t MOST = 4 * WORD;  // lengths up to here, at each of a word's offsets
constexpr unsigned char UNTOUCHED = 0xA5;

struct alignas(16) Buffer {
    std::array<unsigned char, 8 * WORD> bytes;
    Buffer() { bytes.fill(UNTOUCHED); }
};

// The buffer is as expected: `expected` from `at`, UNTOUCHED elsewhere.
void expect_only(const Buffer& buffer, std::size_t at, const unsigned char* expected, std::size_t size) {
    for (std::size_t i = 0; i < buffer.bytes.size(); ++i) {
        const bool inside = i >= at && i < at + size;
        ASSERT_EQ(buffer.bytes[i], inside ? expected[i - at] : UNTOUCHED) << "byte " << i;
    }
}

TEST(RuntimeString, MemcpyCopiesExactlyItsBytesAtAnyAlignment) {
    std::array<unsigned char, 8 * WORD> source{};
    std::iota(source.begin(), source.end(), static_cast<unsigned char>(1));
    for (std::size_t from = 0; from < WORD; ++from) {
        for (std::size_t into = 0; into < WORD; ++into) {
            for (std::size_t size = 0; size <= MOST; ++size) {
                SCOPED_TRACE(testing::Message() << "from +" << from << ", into +" << into << ", " << size << " bytes");
                Buffer buffer;
                EXPECT_EQ(runtime_memcpy(buffer.bytes.data() + WORD + into, source.data() + from, size),
                          buffer.bytes.data() + WORD + into);
                expect_only(buffer, WORD + into, source.data() + from, size);
            }
        }
    }
}

TEST(RuntimeString, MemsetFillsExactlyItsBytesWithTheLowByte) {
    for (const int value : {0, 0x80, 0x1FF, -1}) {
        for (std::size_t into = 0; into < WORD; ++into) {
            for (std::size_t size = 0; size <= MOST; ++size) {
                SCOPED_TRACE(testing::Message() << "value " << value << ", into +" << into << ", " << size << " bytes");
                Buffer buffer;
                EXPECT_EQ(runtime_memset(buffer.bytes.data() + into, value, size), buffer.bytes.data() + into);
                std::array<unsigned char, MOST> expected{};
                expected.fill(static_cast<unsigned char>(value));
                expect_only(buffer, into, expected.data(), size);
            }
        }
    }
}

TEST(RuntimeString, StrlenFindsTheFirstNulAtAnyAlignment) {
    // Around the NUL: what the string ends in, and what follows it in the
    // same word.
    const std::array<unsigned char, 4> neighbours{0x01, 0x80, 0xFF, 'a'};
    for (const unsigned char before : neighbours) {
        for (const unsigned char after : {static_cast<unsigned char>(0), static_cast<unsigned char>(0x01),
                                          static_cast<unsigned char>(0x80), static_cast<unsigned char>(0xFF)}) {
            for (std::size_t at = 0; at < WORD; ++at) {
                for (std::size_t length = 0; length <= MOST; ++length) {
                    SCOPED_TRACE(testing::Message() << "at +" << at << ", " << length << " bytes ending in "
                                                    << int{before} << ", then NUL and " << int{after});
                    Buffer buffer;
                    buffer.bytes.fill(after);
                    std::memset(buffer.bytes.data() + at, before, length);
                    buffer.bytes[at + length] = 0;
                    EXPECT_EQ(runtime_strlen(reinterpret_cast<const char*>(buffer.bytes.data() + at)), length);
                }
            }
        }
    }
}

TEST(RuntimeString, MemmoveCopiesOverlappingBytesEitherWay) {
    for (const std::ptrdiff_t shift : {-3, -1, 1, 3}) {
        for (std::size_t size = 0; size <= MOST; ++size) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << ", " << size << " bytes");
            std::array<unsigned char, 8 * WORD> bytes{};
            std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(1));
            std::array<unsigned char, 8 * WORD> expected = bytes;
            unsigned char* from = bytes.data() + WORD;
            std::memmove(expected.data() + WORD + shift, expected.data() + WORD, size);
            EXPECT_EQ(runtime_memmove(from + shift, from, size), from + shift);
            EXPECT_EQ(bytes, expected);
        }
    }
}

TEST(RuntimeString, MemchrFindsTheFirstMatchWithinItsSize) {
    const std::array<unsigned char, 6> bytes{'a', 0xFF, 'b', 0xFF, 0, 'c'};
    EXPECT_EQ(runtime_memchr(bytes.data(), 0xFF, bytes.size()), bytes.data() + 1);
    EXPECT_EQ(runtime_memchr(bytes.data(), -1, bytes.size()), bytes.data() + 1);  // compared as a byte
    EXPECT_EQ(runtime_memchr(bytes.data(), 0, bytes.size()), bytes.data() + 4);
    EXPECT_EQ(runtime_memchr(bytes.data(), 'c', 5), nullptr);
    EXPECT_EQ(runtime_memchr(bytes.data(), 'a', 0), nullptr);
}

}  // namespace
