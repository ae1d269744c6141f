# Cross build for Debian riscv64 with g++-riscv64-linux-gnu.
set(LAUNCHER_CROSS_TRIPLET riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
