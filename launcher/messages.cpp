#include "messages.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/decimal.hpp"
#include "runtime/xsi_strerror.hpp"

namespace {

bool is_continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// Length of the valid UTF-8 sequence starting at `text[0]`, or, when there is
// none, the negated length of its maximal invalid subpart (at least 1).
long sequence_length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return 1;

    // The allowed range of the second byte narrows for E0, ED, F0 and F4,
    // which excludes overlong forms, surrogates and code points past U+10FFFF.
    long length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }

    long valid = 1;
    for (; valid < length && static_cast<std::size_t>(valid) < text.size(); ++valid) {
        const auto byte = static_cast<unsigned char>(text[static_cast<std::size_t>(valid)]);
        const bool in_range = valid == 1 ? byte >= low && byte <= high : is_continuation(byte);
        if (!in_range) break;
    }
    return valid == length ? length : -valid;
}

// Index of the first byte from `next` on that is not ASCII, which stands
// for itself; most paths and every description are ASCII throughout, so
// they are skipped a word at a time.
std::size_t skip_ascii(std::string_view text, std::size_t next) {
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080;
    for (std::uint64_t word = 0; next + sizeof word <= text.size(); next += sizeof word) {
        std::memcpy(&word, text.data() + next, sizeof word);
        if ((word & HIGH_BITS) != 0) break;
    }
    while (next < text.size() && static_cast<unsigned char>(text[next]) < 0x80) ++next;
    return next;
}

// Each message is built in place, in one string with room for all of it,
// starting with `text`.
LaunchError error(std::string_view text, std::size_t room = 0) {
    LaunchError built;
    built.message.reserve(text.size() + room);
    built.message.append(text);
    return built;
}

// Room for os_error_text: the description and " (os error N)".
constexpr std::size_t OS_ERROR_ROOM = 128 + 24;

void append_os_error_text(std::string& text, int code) {
    // Zeroed first: the buffer is read up to its first NUL whatever the call
    // returns (glibc writes "Unknown error N" and returns EINVAL for codes it
    // does not know).
    std::array<char, 128> description{};
    __xpg_strerror_r(code, description.data(), description.size());
    description.back() = '\0';

    append_display_path(text, description.data());
    text.append(literal(" (os error "));
    runtime::Decimal digits{};
    text.append(digits.data(), runtime::write_decimal(code, digits));
    text += ')';
}

}  // namespace

void append_display_path(std::string& shown, std::string_view path) {
    // Valid text is copied a run at a time: `run` is where the run that
    // ends at `next` starts.
    std::size_t run = 0;
    std::size_t next = 0;
    while ((next = skip_ascii(path, next)) < path.size()) {
        const long length = sequence_length(std::string_view{path.data() + next, path.size() - next});
        if (length > 0) {
            next += static_cast<std::size_t>(length);
            continue;
        }
        shown.append(path.data() + run, next - run);
        shown.append(literal("\xEF\xBF\xBD"));  // U+FFFD
        next += static_cast<std::size_t>(-length);
        run = next;
    }
    shown.append(path.data() + run, path.size() - run);
}

// The messages append in place; these two whole texts serve the tests and
// the fuzz targets.
// cppcheck-suppress unusedFunction
std::string display_path(std::string_view path) {
    std::string shown;
    shown.reserve(path.size());
    append_display_path(shown, path);
    return shown;
}

// cppcheck-suppress unusedFunction
std::string os_error_text(int code) {
    std::string text;
    text.reserve(OS_ERROR_ROOM);
    append_os_error_text(text, code);
    return text;
}

LaunchError current_exe_failed(int code) {
    LaunchError failed = error(literal("current_exe failed: "), OS_ERROR_ROOM);
    if (code == ENOENT) {
        failed.message.append(literal("no /proc/self/exe available. Is /proc mounted?"));
    } else {
        append_os_error_text(failed.message, code);
    }
    return failed;
}

LaunchError no_executable_directory() { return error(literal("Failed to determine current executable directory")); }

LaunchError path_contains_nul(std::string_view path) {
    LaunchError failed = error(literal("Executable path contains NUL byte: "), path.size());
    append_display_path(failed.message, path);
    return failed;
}

LaunchError argument_contains_nul() { return error(literal("Argument contains NUL byte")); }

LaunchError exec_failed(std::string_view path, int code) {
    LaunchError failed = error(literal("Failed to exec `"), path.size() + 3 + OS_ERROR_ROOM);
    append_display_path(failed.message, path);
    failed.message.append(literal("`: "));
    append_os_error_text(failed.message, code);
    return failed;
}
