# Cross build for Debian i386 with g++-i686-linux-gnu.
set(LAUNCHER_CROSS_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
