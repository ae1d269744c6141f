/*
 * Works on files through plain system calls and turns their failures into runtime_error carrying
 * the errno text. Deep trees are built and removed one component at a time relative to an open
 * directory descriptor, so path length limits do not get in the way. TempDir creates its directory
 * on construction and its destructor hands the tree to the recursive removal, which ignores errors
 * because a destructor must not throw.
 */
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace e2e {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

int open_checked(const char* path, int flags) {
    int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0) fail(std::string("open ") + path);
    return fd;
}

}  // namespace

namespace {

void remove_tree_at(int parent, const char* name) {
    // Takes files and symlinks, without following the links. A directory makes this call fail and
    // is handled below.
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return;
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // Tests may leave directories without permissions; give them back.
    fchmod(fd, 0700);
    // On success the stream owns fd and closedir closes it; after a failure it must be closed by
    // hand.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    // Names are gathered first because deleting entries while readdir is walking the directory may
    // make it skip some.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string child = entry->d_name;
        if (child != "." && child != "..") names.push_back(child);
    }
    for (const auto& child : names) remove_tree_at(dirfd(dir), child.c_str());
    closedir(dir);
    unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

TempDir::TempDir() {
    char pattern[] = "/tmp/e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) fail("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() { remove_tree_at(AT_FDCWD, path_.c_str()); }

void copy_file_at(const std::string& from, int dir_fd, const std::string& name, mode_t mode) {
    int in = open_checked(from.c_str(), O_RDONLY);
    int out = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) fail("create " + name);
    char buffer[65536];
    ssize_t got;
    while ((got = read(in, buffer, sizeof buffer)) > 0)
        if (write(out, buffer, static_cast<std::size_t>(got)) != got) fail("write " + name);
    // The umask may have cleared bits of the mode given to openat; this sets it exactly.
    fchmod(out, mode);
    close(in);
    close(out);
}

void copy_file(const std::string& from, const std::string& to, mode_t mode) {
    copy_file_at(from, AT_FDCWD, to, mode);
}

void make_dir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) fail("mkdir " + printable(path));
}

void make_symlink(const std::string& target, const std::string& link) {
    if (symlink(target.c_str(), link.c_str()) != 0) fail("symlink " + printable(link));
}

void write_file(const std::string& path, const std::string& content) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("create " + printable(path));
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) fail("write");
    close(fd);
}

bool exists(const std::string& path) {
    // lstat looks at the link itself, so a dangling symlink counts as existing.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string make_deep_dir(const std::string& base, std::size_t length, int* fd_out) {
    if (length < base.size() + 2) throw std::invalid_argument("deep dir shorter than its base");
    std::string path = base;
    int fd = open_checked(base.c_str(), O_RDONLY | O_DIRECTORY);
    while (path.size() < length) {
        // Each component adds its length plus a slash; keep components
        // short enough for NAME_MAX and leave no remainder of one byte.
        std::size_t left = length - path.size();
        // With 202 bytes left, a 200-byte name plus slash would leave one byte, too few for
        // another component; 100 is taken instead, then 100 again, using 101 + 101.
        std::size_t size = left <= 201 ? left - 1 : (left - 201 >= 2 ? 200 : 100);
        std::string name(size, 'd');
        if (mkdirat(fd, name.c_str(), 0755) != 0) fail("mkdirat");
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) fail("openat");
        close(fd);
        fd = next;
        path += "/" + name;
    }
    // The caller who passes fd_out must close the descriptor.
    if (fd_out != nullptr)
        *fd_out = fd;
    else
        close(fd);
    return path;
}

// ---- conveniences ----

std::string hex_decode(const std::string& token) {
    std::string bytes;
    // Starts past the leading "x": "x4142" gives "AB", "x" alone gives an empty string, and an
    // unpaired last digit is dropped.
    for (std::size_t i = 1; i + 1 < token.size(); i += 2)
        bytes += static_cast<char>(std::stoi(token.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        // The backslash is escaped too, so an escape in the output cannot be confused with literal
        // text.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

}  // namespace e2e
