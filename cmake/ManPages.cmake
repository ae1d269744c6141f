# Manual pages: <name>(1) for each name of LAUNCHER_TOOLS, all from the one
# template man/launcher.1.in, written by the build (cmake/WriteManPage.cmake
# puts the name in, escaped for roff) and installed as
# ${CMAKE_INSTALL_MANDIR}/man1/<name>.1. The .deb carries them compressed
# (cmake/PackageManPages.cmake).
#
# Like the launchers, the files the build rules name are named by a hash of
# the tool name, never by the name, which may hold bytes (a "#" above all)
# that a build rule cannot name; the install gives them their names. Beside
# each, the writer leaves a copy under the tool's own name (man/drelby.1),
# which `man -l` reads before any install.

# The date of the page is the date of the release in the Debian changelog, so
# that it changes with the release and not with the day of the build.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog _launcher_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT _launcher_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    message(FATAL_ERROR "cmake/debian/changelog: no date in its first trailer line \"${_launcher_trailer}\"")
endif()
set(_launcher_day ${CMAKE_MATCH_1})
set(_launcher_year ${CMAKE_MATCH_3})
set(_launcher_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _launcher_months "${CMAKE_MATCH_2}" _launcher_month)
math(EXPR _launcher_month "${_launcher_month} + 101")
math(EXPR _launcher_day "${_launcher_day} + 100")
string(SUBSTRING ${_launcher_month} 1 2 _launcher_month)
string(SUBSTRING ${_launcher_day} 1 2 _launcher_day)
set(LAUNCHER_MAN_DATE "${_launcher_year}-${_launcher_month}-${_launcher_day}")

function(launcher_add_man_pages)
    set(template ${PROJECT_SOURCE_DIR}/man/launcher.1.in)
    set(writer ${PROJECT_SOURCE_DIR}/cmake/WriteManPage.cmake)
    set(pages "")
    # Inside a quoted argument of a CMake script only a "$" needs an escape:
    # quotes and backslashes are never in a tool name.
    string(REPLACE "$" "\\$" quoted_tools "${LAUNCHER_TOOLS}")
    foreach(name IN LISTS LAUNCHER_TOOLS)
        string(SHA256 hash "${name}")
        string(SUBSTRING "${hash}" 0 16 hash)
        set(input ${PROJECT_BINARY_DIR}/man/${hash}.cmake)
        set(page ${PROJECT_BINARY_DIR}/man/${hash}.1)
        string(REPLACE "$" "\\$" quoted "${name}")
        file(CONFIGURE OUTPUT ${input} CONTENT "set(tool \"@quoted@\")
set(tools \"@quoted_tools@\")
set(version \"@PROJECT_VERSION@\")
set(date \"@LAUNCHER_MAN_DATE@\")
" @ONLY)
        add_custom_command(OUTPUT ${page}
                           COMMAND ${CMAKE_COMMAND} -Dinput=${input} -Dtemplate=${template} -Doutput=${page}
                                   -P ${writer}
                           DEPENDS ${input} ${template} ${writer}
                           COMMENT "Writing the manual page man/${hash}.1"
                           VERBATIM)
        list(APPEND pages ${page})

        set(directory "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1")
        if(IS_ABSOLUTE "${CMAKE_INSTALL_MANDIR}")
            set(directory "${CMAKE_INSTALL_MANDIR}/man1")
        endif()
        install(CODE "file(INSTALL DESTINATION \"${directory}\" TYPE FILE RENAME \"${quoted}.1\" FILES \"${page}\")"
                ${_launcher_install_component})
    endforeach()
    add_custom_target(launcher_man_pages ALL DEPENDS ${pages})
endfunction()

launcher_add_man_pages()
