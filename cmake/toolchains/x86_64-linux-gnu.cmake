# Cross build for Debian amd64 with g++-x86_64-linux-gnu.
set(LAUNCHER_CROSS_TRIPLET x86_64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
