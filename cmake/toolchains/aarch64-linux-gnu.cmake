# Cross build for Debian arm64 with g++-aarch64-linux-gnu.
set(LAUNCHER_CROSS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
