/*
 * Prints the date in UTC, the kernel and the processor to standard output, taking the processor's
 * name from the first matching line of /proc/cpuinfo.
 */
#include "machine.hpp"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::string cpu_model() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.starts_with("model name")) {
            const auto colon = line.find(':');
            // Skips the blanks after the colon, so "model name : X" yields "X".
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    // Also the result when /proc/cpuinfo cannot be opened, as getline then fails at once.
    return "unknown";
}

} // namespace

void print_machine() {
    char date[64] = "unknown";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", &utc);

    utsname name{};
    uname(&name);
    std::printf("date: %s\n", date);
    std::printf("machine: %s %s %s %s\n", name.sysname, name.release, name.version, name.machine);
    std::printf("cpu: %s, %ld online\n", cpu_model().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
}
