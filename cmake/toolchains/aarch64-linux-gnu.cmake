# Cross build for 64-bit Arm Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu), whose C and C++ libraries, static archives
# included, live in /usr/aarch64-linux-gnu. CMake finds the matching
# binutils (aarch64-linux-gnu-strip and the others) from the compiler's name.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

# Without the cross compiler CMake would still look for binutils, find the
# build machine's objdump and readelf under their plain names and keep them
# in the cache, where they would stay once the cross compiler is installed.
# Stop before that, saying what is missing.
find_program(_launcher_cross_compiler aarch64-linux-gnu-g++ NO_CACHE)
if(NOT _launcher_cross_compiler)
    message(FATAL_ERROR "The cross compiler aarch64-linux-gnu-g++ is not installed: "
                        "sudo bash .ci/install-packages cross-arm64 (Debian package g++-aarch64-linux-gnu)")
endif()
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# GoogleTest, built from its sources by a cross build of the tests, is a C
# and C++ project.
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)

# Libraries, headers and packages of the target only; programs (python3 and
# the like, which the tests run) of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
