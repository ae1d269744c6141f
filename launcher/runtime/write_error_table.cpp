// Run by the build, on the build machine, with its C library: writes the
// table of error descriptions that the launcher's runtime prints, so that a
// lean launcher shows exactly the C library's texts. The table covers every
// code the kernel can return (1 to 4095) up to the last one the C library
// describes; the build fails if the C library describes a code beyond it, or
// words an unknown code otherwise than "Unknown error N", which the runtime
// writes itself. Each text goes in under its code's name (ENOENT), which the
// launcher's processor numbers as its own headers say: MIPS numbers most
// codes otherwise than the processors a cross build runs on.
//
//   write_error_table OUTPUT

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xsi_strerror.hpp"

namespace {

// The size of the launcher's buffer, which the texts must fit whole.
constexpr std::size_t BUFFER = 128;
// The kernel's errors are -4095 to -1; codes beyond are checked up to here.
constexpr int KERNEL_LIMIT = 4096;
constexpr int CHECKED_LIMIT = 65536;

struct Description {
    bool known = false;
    std::string text;
    std::string name;
};

Description describe(int code) {
    std::array<char, BUFFER> buffer{};
    const int result = __xpg_strerror_r(code, buffer.data(), buffer.size());
    const char* name = result == 0 ? strerrorname_np(code) : nullptr;
    return {result == 0, buffer.data(), name != nullptr ? name : ""};
}

bool is_unknown_text(int code, const Description& description) {
    return !description.known && description.text == "Unknown error " + std::to_string(code);
}

std::string c_literal(std::string_view text) {
    std::string literal = "\"";
    for (const char letter : text) {
        const auto byte = static_cast<unsigned char>(letter);
        if (letter == '"' || letter == '\\') {
            literal += '\\';
            literal += letter;
        } else if (byte < 0x20 || byte >= 0x7F) {
            std::array<char, 8> escaped{};
            static_cast<void>(std::snprintf(escaped.data(), escaped.size(), "\\%03o", byte));
            literal += escaped.data();
        } else {
            literal += letter;
        }
    }
    return literal + "\"";
}

// The table's known codes as the initialisers of ERROR_SOURCE, each by its
// name; a name the launcher's processor lacks leaves its text out.
std::string source_entries(const std::vector<Description>& table) {
    std::string entries;
    for (const Description& entry : table) {
        if (!entry.known) continue;
        // Code 0 has no name: strerrorname_np calls it "0".
        if (&entry == &table.front()) {
            entries += "    {0, " + c_literal(entry.text) + "},\n";
            continue;
        }
        entries += "#ifdef " + entry.name + "\n    {" + entry.name + ", " + c_literal(entry.text) + "},\n#endif\n";
    }
    return entries;
}

int fail(const std::string& why) {
    static_cast<void>(std::fprintf(stderr, "write_error_table: %s\n", why.c_str()));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: write_error_table OUTPUT");

    std::vector<Description> table;
    int limit = 0;
    for (int code = 0; code < KERNEL_LIMIT; ++code) {
        table.push_back(describe(code));
        if (table.back().known) limit = code + 1;
        if (table.back().text.size() >= BUFFER - 1) return fail("a description fills the whole buffer");
        if (table.back().known && table.back().name.empty())
            return fail("the C library has no name for code " + std::to_string(code));
    }
    table.resize(static_cast<std::size_t>(limit));
    for (int code = 0; code < limit; ++code) {
        const Description& entry = table[static_cast<std::size_t>(code)];
        if (!entry.known && !is_unknown_text(code, entry))
            return fail("unexpected text for unknown code " + std::to_string(code));
    }
    for (int code = limit; code < CHECKED_LIMIT; ++code) {
        if (!is_unknown_text(code, describe(code)))
            return fail("the C library describes code " + std::to_string(code) + ", beyond the table");
    }
    for (const int code : {-1, -4095, -65536}) {
        if (!is_unknown_text(code, describe(code))) return fail("unexpected text for code " + std::to_string(code));
    }

    const std::string entries = source_entries(table);
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return fail(std::string{"cannot write "} + argv[1]);
    const int written =
        std::fprintf(out,
                     "// Written by write_error_table from the build machine's C library. Do not edit.\n"
                     "#pragma once\n"
                     "#include <cerrno>\n"
                     "#include \"error_table_layout.hpp\"\n"
                     "namespace runtime {\n"
                     "inline constexpr ErrorText ERROR_SOURCE[] = {\n%s};\n"
                     "static_assert(error_table_fits(ERROR_SOURCE));\n"
                     "inline constexpr int ERROR_TABLE_SIZE = error_table_size(ERROR_SOURCE);\n"
                     "// Where each code's text starts in ERROR_TEXTS; NO_TEXT for an unknown code.\n"
                     "// Aligned as their elements are, not as large data may be: no padding.\n"
                     "alignas(2) inline constexpr auto ERROR_TEXT_OFFSETS =\n"
                     "    error_text_offsets<std::size_t{ERROR_TABLE_SIZE}>(ERROR_SOURCE);\n"
                     "// The texts, each ended by a NUL, and one NUL more.\n"
                     "alignas(1) inline constexpr auto ERROR_TEXTS =\n"
                     "    error_texts<error_texts_size(ERROR_SOURCE)>(ERROR_SOURCE);\n"
                     "}  // namespace runtime\n",
                     entries.c_str());
    const bool closed = std::fclose(out) == 0;
    if (written < 0 || !closed) return fail(std::string{"cannot write "} + argv[1]);
    return 0;
}
