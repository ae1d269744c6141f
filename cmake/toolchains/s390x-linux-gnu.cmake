# Cross build for Debian s390x with g++-s390x-linux-gnu.
set(LAUNCHER_CROSS_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
