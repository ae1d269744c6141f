# Cross build with one of Debian's cross compilers (package
# g++-<triplet>, for instance g++-s390x-linux-gnu), whose C and C++
# libraries, static archives included, live in /usr/<triplet>. CMake finds
# the matching binutils (<triplet>-strip and the others) from the
# compiler's name. The file of each triplet beside this one sets
# LAUNCHER_CROSS_TRIPLET and includes it; any other Debian triplet works
# with -DLAUNCHER_CROSS_TRIPLET=<triplet>.
if(NOT LAUNCHER_CROSS_TRIPLET)
    message(FATAL_ERROR "debian-cross.cmake: set LAUNCHER_CROSS_TRIPLET to the cross compiler's triplet "
                        "(s390x-linux-gnu, arm-linux-gnueabihf, ...)")
endif()
# Compiler checks and try_compile read this file again in a project of
# their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LAUNCHER_CROSS_TRIPLET)

set(CMAKE_SYSTEM_NAME Linux)
# The triplet's processor part (i686, arm, powerpc64le, mips64el...):
# cmake/Packaging.cmake knows the Debian architecture of each.
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${LAUNCHER_CROSS_TRIPLET}")

# Without the cross compiler CMake would still look for binutils, find the
# build machine's objdump and readelf under their plain names and keep them
# in the cache, where they would stay once the cross compiler is installed.
# Stop before that, saying what is missing.
find_program(_launcher_cross_compiler ${LAUNCHER_CROSS_TRIPLET}-g++ NO_CACHE)
if(NOT _launcher_cross_compiler)
    string(REPLACE "_" "-" _launcher_cross_package "g++-${LAUNCHER_CROSS_TRIPLET}")
    message(FATAL_ERROR "The cross compiler ${LAUNCHER_CROSS_TRIPLET}-g++ is not installed: "
                        "sudo bash .ci/install-packages cross-ARCH, ARCH its Debian architecture "
                        "(Debian package ${_launcher_cross_package})")
endif()
set(CMAKE_CXX_COMPILER ${LAUNCHER_CROSS_TRIPLET}-g++)
# GoogleTest, built from its sources by a cross build of the tests, is a C
# and C++ project.
set(CMAKE_C_COMPILER ${LAUNCHER_CROSS_TRIPLET}-gcc)

# Libraries, headers and packages of the target only; programs (python3 and
# the like, which the tests run) of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${LAUNCHER_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
