# Run by cpack on the staged files of the .deb, before it packs them: puts
# into it lintian's overrides (cmake/debian/lintian-overrides) for what this
# machine's lintian reports of these launchers, and no others, as lintian
# reports an override that matches nothing. Lintian reads the overrides of
# the package it checks, so they are the ones of the lintian the package is
# built and checked beside (a distribution's build runs its own); without
# lintian, those of the current lintian. A dynamic launcher needs none.
#   static, not position-independent: statically-linked-binary
#   static-pie: statically-linked-binary from lintian 2.136 on, before that
#               shared-library-lacks-prerequisites (it took the file's type,
#               the shared-object one, for a library's)
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_KORRIN_STATIC)
    return()
endif()

# The ELF type of each staged launcher: ET_DYN (3) for a position-independent
# one, ET_EXEC (2) otherwise; two bytes at offset 16, in the file's byte
# order (EI_DATA, byte 5: 1 little-endian, 2 big-endian).
set(pie_found OFF)
set(exec_found OFF)
file(GLOB launchers "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(launcher IN LISTS launchers)
    file(READ "${launcher}" header LIMIT 18 HEX)
    if(NOT header MATCHES "^7f454c46")
        continue()
    endif()
    string(SUBSTRING "${header}" 10 2 data)
    if(data STREQUAL "01")
        string(SUBSTRING "${header}" 32 2 type)
    else()
        string(SUBSTRING "${header}" 34 2 type)
    endif()
    if(type STREQUAL "03")
        set(pie_found ON)
    else()
        set(exec_found ON)
    endif()
endforeach()

# --print-version: the bare version, meant for scripts.
set(lintian_version "")
find_program(LAUNCHER_LINTIAN lintian)
if(LAUNCHER_LINTIAN)
    execute_process(COMMAND "${LAUNCHER_LINTIAN}" --print-version OUTPUT_VARIABLE lintian_version
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REGEX MATCH "^[0-9]+(\\.[0-9]+)*" lintian_version "${lintian_version}")
endif()
set(tags "")
if(exec_found OR (pie_found AND (lintian_version STREQUAL "" OR lintian_version VERSION_GREATER_EQUAL 2.136)))
    list(APPEND tags statically-linked-binary)
endif()
if(pie_found AND NOT lintian_version STREQUAL "" AND lintian_version VERSION_LESS 2.136)
    list(APPEND tags shared-library-lacks-prerequisites)
endif()

# The paragraphs of the wanted tags, each with its comment. Paragraphs are
# cut at blank lines by hand, as a CMake list would also cut at semicolons.
file(READ "${CPACK_KORRIN_LINTIAN_OVERRIDES}" text)
string(APPEND text "\n\n")
set(overrides "")
string(FIND "${text}" "\n\n" end)
while(end GREATER_EQUAL 0)
    string(SUBSTRING "${text}" 0 ${end} paragraph)
    math(EXPR end "${end} + 2")
    string(SUBSTRING "${text}" ${end} -1 text)
    foreach(tag IN LISTS tags)
        if(paragraph MATCHES "(^|\n)${CPACK_PACKAGE_NAME}: ${tag} [^\n]*$")
            string(APPEND overrides "${paragraph}\n")
        endif()
    endforeach()
    string(FIND "${text}" "\n\n" end)
endwhile()
if(overrides STREQUAL "")
    return()
endif()
set(directory "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/lintian/overrides")
file(MAKE_DIRECTORY "${directory}")
file(WRITE "${directory}/${CPACK_PACKAGE_NAME}" "${overrides}")
file(CHMOD "${directory}/${CPACK_PACKAGE_NAME}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
