// Files and directories for the end-to-end cases: throwaway directories,
// copies of the built programs, paths longer than PATH_MAX, and byte-string
// helpers for messages.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace e2e {

// ---- files -----------------------------------------------------------------

// A fresh directory under /tmp, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void copy_file(const std::string& from, const std::string& to, mode_t mode = 0755);
void copy_file_at(const std::string& from, int dir_fd, const std::string& name, mode_t mode = 0755);
void make_dir(const std::string& path);
void make_symlink(const std::string& target, const std::string& link);
void write_file(const std::string& path, const std::string& content);
bool exists(const std::string& path);

// Creates directories below base until base + "/" + rest reaches exactly
// `length` bytes; returns the full path and leaves an open descriptor of the
// deepest directory in *fd when fd is given. Works past PATH_MAX.
std::string make_deep_dir(const std::string& base, std::size_t length, int* fd = nullptr);

// ---- byte strings ----------------------------------------------------------

std::string hex_decode(const std::string& token);  // "x" + hex digits
std::string printable(const std::string& bytes);   // for failure messages

}  // namespace e2e
