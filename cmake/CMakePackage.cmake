# A CMake package of the installed launchers (LAUNCHER_CMAKE_PACKAGE), for
# a project that builds against an installed copy:
# find_package(korrin_launchers 1.0 CONFIG) gives korrin_launchers_TOOLS,
# the tool names, and an imported program korrin_launchers::<name> for each
# name a target name can hold. Any 1.x answers a request for 1.0; 2.0 is
# another interface.
include(CMakePackageConfigHelpers)
set(_launcher_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/korrin_launchers)
# The package finds the launchers from where it lies, so that the installed
# tree can move (DESTDIR, a relocated prefix); an absolute
# LAUNCHER_INSTALL_BINDIR stays as it is.
set(_launcher_package_bindir "\${_korrin_launchers_prefix}/${LAUNCHER_INSTALL_BINDIR}")
if(IS_ABSOLUTE "${LAUNCHER_INSTALL_BINDIR}")
    set(_launcher_package_bindir "${LAUNCHER_INSTALL_BINDIR}")
endif()
file(RELATIVE_PATH _launcher_package_up /prefix/${_launcher_package_dir} /prefix)
# Inside a quoted argument only a "$" needs an escape: quotes and
# backslashes are never in a tool name.
string(REPLACE "$" "\\$" _launcher_package_tools "${LAUNCHER_TOOLS}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/korrin_launchersConfig.cmake.in
               ${PROJECT_BINARY_DIR}/package/korrin_launchersConfig.cmake @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/korrin_launchersConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/package/korrin_launchersConfig.cmake
              ${PROJECT_BINARY_DIR}/package/korrin_launchersConfigVersion.cmake
        DESTINATION ${_launcher_package_dir} ${_launcher_install_component})
