# Where the launchers are built and where they are installed.
#
# LAUNCHER_OUTPUT_DIRECTORY: where the launchers are built, beside the
# korrin they start. A build of this project alone keeps them in bin/, with
# the example korrin. Added to a project, they go where that project's
# programs go: its CMAKE_RUNTIME_OUTPUT_DIRECTORY, or else its top build
# directory, where a korrin of its top CMakeLists.txt lands.
# LAUNCHER_INSTALL_BINDIR: where they are installed (CMAKE_INSTALL_BINDIR
# unless set; relative to the prefix, or absolute).
# LAUNCHER_INSTALL_COMPONENT: the install component of the launchers and
# their pages (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME unless set).
if(NOT LAUNCHER_OUTPUT_DIRECTORY)
    if(PROJECT_IS_TOP_LEVEL)
        set(LAUNCHER_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
    elseif(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
        set(LAUNCHER_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    else()
        set(LAUNCHER_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    endif()
endif()
cmake_path(ABSOLUTE_PATH LAUNCHER_OUTPUT_DIRECTORY BASE_DIRECTORY ${CMAKE_BINARY_DIR})
if(NOT LAUNCHER_INSTALL_BINDIR)
    set(LAUNCHER_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
endif()
if(NOT DEFINED LAUNCHER_INSTALL_COMPONENT)
    set(LAUNCHER_INSTALL_COMPONENT "${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME}")
endif()
set(_launcher_install_component "")
if(LAUNCHER_INSTALL_COMPONENT)
    set(_launcher_install_component COMPONENT ${LAUNCHER_INSTALL_COMPONENT})
endif()

# Every other program of the build (tests, benchmark, fuzz targets) has a
# directory of its own, so that no tool name can meet one of their file
# names; bin/ holds the example korrin, and in a build of this project alone
# the launchers beside it, as they would be when installed.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# What follows belongs to whoever owns the build tree and its install: this
# project, when built alone.
if(NOT PROJECT_IS_TOP_LEVEL)
    return()
endif()
# Directories that an install creates get at most 0755; the umask narrows that
# further, as a plain install should. The packages set theirs to exactly 0755
# whatever the umask (cmake/PackageModes.cmake).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
# Every `cmake --install` of this tree, cpack's included, writes the list of
# installed files to install_manifest.txt here. The file exists from the
# first configure on, owned by whoever builds, so that an install into the
# system with sudo rewrites it in place instead of leaving a file of root's
# in the build tree, which the next cpack could not write.
if(NOT EXISTS ${PROJECT_BINARY_DIR}/install_manifest.txt)
    file(TOUCH ${PROJECT_BINARY_DIR}/install_manifest.txt)
endif()
