# The launchers: one executable per tool of korrin, all from launcher/. A
# distributor who adds a tool to korrin adds its name to LAUNCHER_TOOLS and
# gets its launcher; no source file changes. launcher_program() is how
# anything is built like a launcher: the tools, and the tests' and the
# benchmark's programs of the same kind.

# A tool name as a configure message shows it: each control character as
# \xNN, so that the message stays on its lines and shows what was wrong. A
# NUL byte cannot reach here: CMake ends a value at one.
function(_launcher_shown_name name out found)
    set(shown "${name}")
    set(control OFF)
    foreach(code RANGE 1 32)
        if(code EQUAL 32)
            set(code 127)
        endif()
        string(ASCII ${code} byte)
        string(FIND "${shown}" "${byte}" at)
        if(NOT at EQUAL -1)
            math(EXPR hex "0x100 + ${code}" OUTPUT_FORMAT HEXADECIMAL)
            string(SUBSTRING "${hex}" 3 2 hex)
            string(REPLACE "${byte}" "\\x${hex}" shown "${shown}")
            set(control ON)
        endif()
    endforeach()
    set(${out} "${shown}" PARENT_SCOPE)
    set(${found} ${control} PARENT_SCOPE)
endfunction()

# Stops the configure step unless `name` can be both the launcher's file name
# and the C++ string literal that fixes its tool name.
function(launcher_check_tool_name name)
    set(problem "")
    _launcher_shown_name("${name}" shown control)
    string(LENGTH "${name}" length)
    if(length EQUAL 0)
        set(problem "it is empty")
    elseif(control)
        set(problem "it contains a control character")
    elseif(name MATCHES "/")
        set(problem "it contains a \"/\"")
    elseif(name MATCHES "[\"\\\\]")
        set(problem "it contains a quote or a backslash")
    elseif(name STREQUAL "." OR name STREQUAL "..")
        set(problem "\".\" and \"..\" name directories")
    elseif(name STREQUAL "korrin")
        set(problem "korrin itself lies beside the launchers")
    elseif(length GREATER 255)
        set(problem "a file name has at most 255 bytes")
    endif()
    if(problem)
        message(FATAL_ERROR "LAUNCHER_TOOLS: invalid tool name \"${shown}\": ${problem}. "
                            "Each name becomes a launcher's file name and its built-in tool name.")
    endif()
endfunction()

# Gives `target` the tool name `name`: launcher/tool_name.cpp, with a header
# of the target's own that defines the name as a string literal. A header
# rather than a -D definition: build tools lose some bytes of a definition
# (a "#" above all), but a file holds every byte as it is.
function(launcher_set_tool_name target name)
    set(directory ${CMAKE_CURRENT_BINARY_DIR}/${target}_tool_name)
    file(CONFIGURE OUTPUT ${directory}/tool_name_literal.hpp
         CONTENT "#pragma once\n#define LAUNCHER_TOOL_NAME \"@name@\"\n" @ONLY)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/launcher/tool_name.cpp)
    target_include_directories(${target} PRIVATE ${directory})
endfunction()

# Builds the executable `target` like a launcher of the kind BUILD (lean,
# glibc-static or glibc-dynamic; the build's LAUNCHER_BUILD if none is
# given): with the launcher's code on that runtime (or the library CODE, a
# glibc build's code compiled otherwise), its compile and link options, and
# for a lean one the check of the linked file.
function(launcher_program target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "BUILD;CODE" "")
    if(NOT ARG_BUILD)
        set(ARG_BUILD ${LAUNCHER_BUILD})
    endif()
    launcher_enable_strict_warnings(${target})
    if(ARG_BUILD STREQUAL "lean")
        target_link_libraries(${target} PRIVATE launcher_lean)
        launcher_lean_compile_options(${target})
        launcher_lean_link_options(${target})
    else()
        if(NOT ARG_CODE)
            set(ARG_CODE launcher_system)
        endif()
        target_link_libraries(${target} PRIVATE ${ARG_CODE})
        launcher_compile_options(${target})
        launcher_enable_sanitizers(${target})
        if(ARG_BUILD STREQUAL "glibc-dynamic")
            launcher_link_options(${target} OFF)
        else()
            launcher_link_options(${target} ON)
        endif()
    endif()
endfunction()

# One launcher executable, standing for TOOL; BUILD (lean, glibc-static or
# glibc-dynamic) makes it otherwise than the build's LAUNCHER_BUILD.
function(launcher_add target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TOOL;BUILD" "")
    launcher_check_tool_name("${ARG_TOOL}")
    add_executable(${target} ${PROJECT_SOURCE_DIR}/launcher/main.cpp ${PROJECT_SOURCE_DIR}/launcher/no_exceptions.cpp)
    launcher_set_tool_name(${target} "${ARG_TOOL}")
    # BUILD only with a value: a keyword without one is a case that CMake
    # 3.31 and later parse otherwise, and warn of (policy CMP0174).
    set(build "")
    if(ARG_BUILD)
        set(build BUILD ${ARG_BUILD})
    endif()
    launcher_program(${target} ${build})
endfunction()

# A launcher for each name of LAUNCHER_TOOLS, in LAUNCHER_OUTPUT_DIRECTORY
# and installed into LAUNCHER_INSTALL_BINDIR; the target `korrin_launchers`
# builds them all. The name is the launcher's file name, never its target's
# name, so that no tool name can meet one of CMake's own targets (install,
# test, clean, ...) or another target of the build: the target is
# launcher-<name> (launcher-drelby, launcher-oskin) for a name made of the
# characters a target name allows, and launcher_<hash of the name> for any
# other. The target links launcher_files/<target>, which is then copied to
# LAUNCHER_OUTPUT_DIRECTORY/<name>: CMake's Ninja generator also makes the
# file name of everything it links a build target, and for a file named
# install or test that would clash again.
# korrin_launchers::<name> is the launcher as a project that adds this one
# names it, for a name a target name can hold: the copy, which starts the
# korrin beside it, as an imported program that depends on its target, the
# same kind of target that find_package gives for an installed copy.
function(launcher_add_tools)
    list(LENGTH LAUNCHER_TOOLS count)
    if(count EQUAL 0)
        message(FATAL_ERROR "LAUNCHER_TOOLS is empty: name at least one tool of korrin")
    endif()
    add_custom_target(korrin_launchers)
    # Beside korrin as CMake places a program of the same
    # RUNTIME_OUTPUT_DIRECTORY: a multi-configuration generator adds a
    # directory per configuration unless the path holds a generator
    # expression. korrin_launchers::<name> gives each configuration its file,
    # as an imported location takes no generator expression.
    get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
    set(directory "${LAUNCHER_OUTPUT_DIRECTORY}")
    set(configurations "${CMAKE_BUILD_TYPE}")
    if(multi)
        set(configurations ${CMAKE_CONFIGURATION_TYPES})
        if(NOT directory MATCHES [[\$<]])
            string(APPEND directory "/$<CONFIG>")
        endif()
    endif()
    set(seen "")
    foreach(name IN LISTS LAUNCHER_TOOLS)
        # launcher_add checks the name itself.
        if(name IN_LIST seen)
            message(FATAL_ERROR "LAUNCHER_TOOLS: the tool name \"${name}\" is listed twice")
        endif()
        list(APPEND seen "${name}")
        set(plain OFF)
        if(name MATCHES "^[A-Za-z0-9_.+-]+$")
            set(plain ON)
            set(target "launcher-${name}")
        else()
            string(SHA256 hash "${name}")
            string(SUBSTRING "${hash}" 0 16 hash)
            set(target "launcher_${hash}")
        endif()
        launcher_add(${target} TOOL "${name}")
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/launcher_files)
        add_custom_command(TARGET ${target} POST_BUILD
                           COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}>
                                   ${directory}/${name}
                           VERBATIM)
        add_dependencies(korrin_launchers ${target})
        if(plain)
            add_executable(korrin_launchers::${name} IMPORTED GLOBAL)
            # The first configuration's file also serves any configuration
            # the build does not list.
            list(GET configurations 0 first)
            string(REPLACE "$<CONFIG>" "${first}" location "${directory}/${name}")
            set_target_properties(korrin_launchers::${name} PROPERTIES IMPORTED_LOCATION ${location})
            foreach(configuration IN LISTS configurations)
                string(REPLACE "$<CONFIG>" "${configuration}" location "${directory}/${name}")
                string(TOUPPER "${configuration}" suffix)
                set_property(TARGET korrin_launchers::${name} APPEND PROPERTY IMPORTED_CONFIGURATIONS ${suffix})
                set_target_properties(korrin_launchers::${name} PROPERTIES IMPORTED_LOCATION_${suffix} ${location})
            endforeach()
            add_dependencies(korrin_launchers::${name} ${target})
        endif()
        _launcher_install(${target} "${name}")
    endforeach()
endfunction()

# Installs the launcher `target` as LAUNCHER_INSTALL_BINDIR/<name>, mode
# 0755, stripped when the install strips (cmake --install --strip, and
# cpack), as install(TARGETS) would. Written out rather than install(PROGRAMS ... RENAME), which passes a
# "${" in the name on to the install script unescaped.
function(_launcher_install target name)
    # The name inside a quoted argument of the install script, where only a
    # "$" needs an escape: quotes and backslashes are never in a tool name.
    string(REPLACE "$" "\\$" quoted "${name}")
    set(directory "\${CMAKE_INSTALL_PREFIX}/${LAUNCHER_INSTALL_BINDIR}")
    if(IS_ABSOLUTE "${LAUNCHER_INSTALL_BINDIR}")
        set(directory "${LAUNCHER_INSTALL_BINDIR}")
    endif()
    install(CODE "file(INSTALL DESTINATION \"${directory}\" TYPE PROGRAM RENAME \"${quoted}\"
     FILES \"$<TARGET_FILE:${target}>\")
if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}${directory}/${quoted}\" COMMAND_ERROR_IS_FATAL ANY)
endif()" ${_launcher_install_component})
endfunction()
