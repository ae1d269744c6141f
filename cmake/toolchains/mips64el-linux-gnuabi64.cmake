# Cross build for Debian mips64el with g++-mips64el-linux-gnuabi64.
set(LAUNCHER_CROSS_TRIPLET mips64el-linux-gnuabi64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
