# Cross build for Debian ppc64el with g++-powerpc64le-linux-gnu.
set(LAUNCHER_CROSS_TRIPLET powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
