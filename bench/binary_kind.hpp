#pragma once

#include <string>

// How the executable at `path` is linked, read from its ELF program headers:
// "static", "static-pie" or "dynamic (loader ...)". A benchmark whose
// "dynamic" variant turned out static would compare nothing.
std::string binary_kind(const std::string& path);
