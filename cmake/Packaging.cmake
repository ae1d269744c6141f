# Packages of what `cmake --install` installs: a .tar.gz and a Debian .deb
# (`cpack --config <build>/CPackConfig.cmake`). The .deb also carries the
# copyright file and changelog that Debian requires of every package; they go
# into the package only, not into a plain install.
# Every launcher starts the korrin beside it, and without one it runs whatever
# korrin the working directory holds: the .deb depends on the package that
# installs korrin into /usr/bin, LAUNCHER_KORRIN_PACKAGE: a distributor whose
# korrin package has another name (or a version to require, "korrin (>= 2)")
# sets it.

set(CPACK_PACKAGE_NAME korrin-launchers)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "korrin")
set(CPACK_PACKAGE_CONTACT "${LAUNCHER_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "launchers that start korrin as one of its tools")
string(REPLACE ";" ", " _launcher_tool_list "${LAUNCHER_TOOLS}")
# One paragraph, in lines short enough for package tools to show as they are,
# in words that spell checkers know ("multi-call": rpmlint with its spell
# checker, python3-enchant, reports "multicall").
set(CPACK_PACKAGE_DESCRIPTION "Each launcher (${_launcher_tool_list}) stands for one tool of the multi-call
program korrin: it starts the korrin that lies in the same directory as
itself, in the same process, handing over the tool's name and every argument
unchanged. The launchers read no options and no configuration, and print
nothing when korrin starts; korrin itself is not part of this package, and
the package that installs it beside them is a dependency.")
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_SOURCE_GENERATOR "")
# Whatever the build type, the packaged programs carry no symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 1)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build may be packed on its target (its package tests run there),
# which has no cross compiler: cpack's build step must then not try to bring
# the build up to date. Build before packing.
if(CMAKE_CROSSCOMPILING)
    set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
endif()
# cpack gives a .deb the architecture of the machine it runs on (dpkg
# --print-architecture); a cross build's package is for its target, the
# Debian architecture of this build (cmake/Architectures.cmake).
if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    if(LAUNCHER_ARCHITECTURE)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${LAUNCHER_ARCHITECTURE})
    elseif(CMAKE_CROSSCOMPILING)
        message(FATAL_ERROR "No Debian architecture is known for the processor ${CMAKE_SYSTEM_PROCESSOR} "
                            "(${CMAKE_SIZEOF_VOID_P}-byte pointers, ${CMAKE_CXX_BYTE_ORDER}; "
                            "cmake/architectures.txt): set CPACK_DEBIAN_PACKAGE_ARCHITECTURE")
    else()
        message(STATUS "No Debian architecture is known for the processor ${CMAKE_SYSTEM_PROCESSOR}: "
                       "the .deb gets this machine's (dpkg --print-architecture)")
    endif()
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LAUNCHER_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${LAUNCHER_KORRIN_PACKAGE}")
# A static launcher needs nothing else at run time; a dynamic one needs the C
# and C++ libraries, which dpkg-shlibdeps names with their versions (cpack
# adds them to the Depends above).
if(LAUNCHER_DYNAMIC)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# The RPM (cpack -G RPM): korrin-launchers-<version>-<release>.<arch>.rpm,
# with the .deb's summary and description, requiring korrin's package. A
# Debian version relation in LAUNCHER_KORRIN_PACKAGE ("korrin (>= 2)") is
# written as RPM writes it ("korrin >= 2").
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
# RPM's name of the architecture; without one, cpack takes the build
# machine's (uname -m), which a cross build's package must not say.
if(NOT CPACK_RPM_PACKAGE_ARCHITECTURE AND LAUNCHER_ARCHITECTURE_RPM)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${LAUNCHER_ARCHITECTURE_RPM})
endif()
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP Applications/System)
set(CPACK_RPM_PACKAGE_SUMMARY "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
string(REGEX REPLACE " *\\(([<>=]+) *([^)]*)\\)" " \\1 \\2" _launcher_rpm_requires "${LAUNCHER_KORRIN_PACKAGE}")
string(REPLACE ">>" ">" _launcher_rpm_requires "${_launcher_rpm_requires}")
string(REPLACE "<<" "<" _launcher_rpm_requires "${_launcher_rpm_requires}")
set(CPACK_RPM_PACKAGE_REQUIRES "${_launcher_rpm_requires}")
# A static launcher needs no library; a dynamic one gets the libraries rpm
# finds it needs.
if(NOT LAUNCHER_DYNAMIC)
    set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
endif()
# The package owns its files and its own directories only, never one that
# the system's base packages own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1 /usr/share/licenses)
# The Packager field is the .deb's Maintainer. The same bytes from the same
# sources: the build time, and the time of every file, from
# SOURCE_DATE_EPOCH, a fixed build host, no links under
# /usr/lib/.build-id (files of no use without the debuginfo package), and the
# changelog of the Debian package rather than one cpack dates itself.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${LAUNCHER_PACKAGE_MAINTAINER}
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible
%define _build_id_links none")
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)
# The licence, marked as such.
set(CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/${CPACK_PACKAGE_NAME}/LICENSE")

# The Debian changelog as an RPM changelog: each release's trailer line
# becomes its heading, "* Sun Dec 20 2026 Name <address> - 1.0.0-1", and its
# items follow as "- " lines.
function(_launcher_write_rpm_changelog debian output)
    file(STRINGS ${debian} lines)
    set(text "")
    set(items "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[^ ].* \\(([^)]+)\\)")
            set(version ${CMAKE_MATCH_1})
        elseif(line MATCHES "^  \\* (.*)")
            string(APPEND items "- ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^    (.*)")
            string(APPEND items "  ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^ -- (.*>)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
            if(NOT text STREQUAL "")
                string(APPEND text "\n")
            endif()
            string(APPEND text "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} ${CMAKE_MATCH_1} "
                               "- ${version}-${CPACK_RPM_PACKAGE_RELEASE}\n${items}")
            set(items "")
        endif()
    endforeach()
    file(WRITE ${output} "${text}")
endfunction()
_launcher_write_rpm_changelog(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${CPACK_RPM_CHANGELOG_FILE})

# What the packages carry besides the installed files: the .tar.gz the
# licence; the .deb Debian's copyright file and changelog (compressed as policy asks: gzip -9, without name or time
# stamp, so that it is the same every build) and the lintian overrides that
# cmake/PackageLintianOverrides.cmake picks when packing.
set(LAUNCHER_DEBIAN_DOC_DIR ${PROJECT_BINARY_DIR}/debian-doc)
set(_launcher_debian ${PROJECT_SOURCE_DIR}/cmake/debian)
file(REMOVE_RECURSE ${LAUNCHER_DEBIAN_DOC_DIR})
file(MAKE_DIRECTORY ${LAUNCHER_DEBIAN_DOC_DIR}/doc ${LAUNCHER_DEBIAN_DOC_DIR}/licence)
# The .tar.gz carries the licence itself; the .deb carries it in its
# copyright file, as Debian wants.
file(COPY_FILE ${PROJECT_SOURCE_DIR}/LICENSE ${LAUNCHER_DEBIAN_DOC_DIR}/licence/LICENSE)
execute_process(COMMAND gzip -9nc ${_launcher_debian}/changelog
                OUTPUT_FILE ${LAUNCHER_DEBIAN_DOC_DIR}/doc/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE ${_launcher_debian}/copyright ${LAUNCHER_DEBIAN_DOC_DIR}/doc/copyright)
set(CPACK_KORRIN_LINTIAN_OVERRIDES ${_launcher_debian}/lintian-overrides)
if(LAUNCHER_DYNAMIC)
    set(CPACK_KORRIN_STATIC OFF)
else()
    set(CPACK_KORRIN_STATIC ON)
endif()
file(CHMOD_RECURSE ${LAUNCHER_DEBIAN_DOC_DIR}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${PROJECT_SOURCE_DIR}/cmake/PackagingGenerator.cmake.in
               ${PROJECT_BINARY_DIR}/PackagingGenerator.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/PackagingGenerator.cmake)
# The .deb gets the lintian overrides its launchers need; the staged
# directories are 0755 in the packages, whatever the umask (those the first
# script makes too); the .deb's manual pages are compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageLintianOverrides.cmake
                            ${PROJECT_SOURCE_DIR}/cmake/PackageModes.cmake
                            ${PROJECT_SOURCE_DIR}/cmake/PackageManPages.cmake)
# The packages the same whatever the umask and the user under which cpack
# runs: the tarball's entries owned by root, the .deb's ar members 0644.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageArchives.cmake)

include(CPack)
