# Cross build for Debian armel with g++-arm-linux-gnueabi.
set(LAUNCHER_CROSS_TRIPLET arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
