# Cross build for Debian loong64 with g++-loongarch64-linux-gnu.
set(LAUNCHER_CROSS_TRIPLET loongarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
