// A small stand-in for korrin that shows what a launcher handed it: the tool
// it was asked to act as and every argument, escaped so that a person can
// read them whatever bytes they hold.

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Quotes `bytes` and escapes everything that is not printable ASCII, so an
// empty argument shows as "" and a stray byte as \xNN.
std::string quoted(std::string_view bytes) {
    std::string out = "\"";
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                out += static_cast<char>(c);
            } else {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
        }
    }
    return out + "\"";
}

int usage(const char* complaint) {
    std::fprintf(stderr,
                 "korrin: %s\n"
                 "usage: korrin __multicall TOOL [ARGUMENT...]\n"
                 "A launcher such as drelby or oskin adds \"__multicall\" and its tool name itself.\n",
                 complaint);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != "__multicall") {
        return usage("not started as a multicall tool");
    }
    if (argc < 3) {
        return usage("\"__multicall\" must be followed by a tool name");
    }

    std::printf("korrin, acting as %s\n", quoted(argv[2]).c_str());
    std::printf("started as %s\n", quoted(argv[0]).c_str());
    const int count = argc - 3;
    if (count == 0) {
        std::printf("no arguments\n");
    } else {
        std::printf("%d argument%s:\n", count, count == 1 ? "" : "s");
        for (int i = 3; i < argc; ++i) {
            std::printf("  %d: %s\n", i - 2, quoted(argv[i]).c_str());
        }
    }
    // A failed write (a full disk, a closed pipe) must not look like success.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
