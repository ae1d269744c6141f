# Cross build for Debian armhf with g++-arm-linux-gnueabihf.
set(LAUNCHER_CROSS_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
