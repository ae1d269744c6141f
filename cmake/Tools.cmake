# The launchers: one executable per tool of korrin, all from launcher/. A
# distributor who adds a tool to korrin adds its name to LAUNCHER_TOOLS and
# gets its launcher; no source file changes.
set(LAUNCHER_TOOLS "drelby;oskin" CACHE STRING "The tools of korrin to build a launcher for, as a list (drelby;oskin)")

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
function(check_tool_name name)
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

# One launcher executable, standing for TOOL; DYNAMIC links it dynamically
# whatever LAUNCHER_STATIC says.
function(add_launcher target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "DYNAMIC" "TOOL" "")
    check_tool_name("${ARG_TOOL}")
    add_executable(${target} ${PROJECT_SOURCE_DIR}/launcher/main.cpp ${PROJECT_SOURCE_DIR}/launcher/tool_name.cpp
                             ${PROJECT_SOURCE_DIR}/launcher/no_exceptions.cpp)
    target_compile_definitions(${target} PRIVATE "LAUNCHER_TOOL_NAME=\"${ARG_TOOL}\"")
    target_link_libraries(${target} PRIVATE launcher_system)
    enable_strict_warnings(${target})
    launcher_compile_options(${target})
    enable_sanitizers(${target})
    if(ARG_DYNAMIC)
        launcher_link_options(${target} OFF)
    else()
        launcher_link_options(${target} ${LAUNCHER_STATIC})
    endif()
endfunction()

# A launcher for each name of LAUNCHER_TOOLS, installed into bin; the target
# `launchers` builds them all. A name that is a plain CMake target name is
# also the target's name (drelby, oskin); any other gets a target named after
# a hash of it and keeps the name as its file name.
function(add_tool_launchers)
    list(LENGTH LAUNCHER_TOOLS count)
    if(count EQUAL 0)
        message(FATAL_ERROR "LAUNCHER_TOOLS is empty: name at least one tool of korrin")
    endif()
    add_custom_target(launchers)
    set(targets "")
    set(seen "")
    foreach(name IN LISTS LAUNCHER_TOOLS)
        check_tool_name("${name}")
        if(name IN_LIST seen)
            message(FATAL_ERROR "LAUNCHER_TOOLS: the tool name \"${name}\" is listed twice")
        endif()
        list(APPEND seen "${name}")
        if(name MATCHES "^[A-Za-z0-9_.+-]+$")
            set(target "${name}")
        else()
            string(SHA256 hash "${name}")
            string(SUBSTRING "${hash}" 0 16 hash)
            set(target "launcher_${hash}")
        endif()
        if(TARGET ${target})
            message(FATAL_ERROR "LAUNCHER_TOOLS: the tool name \"${name}\" is already the name of "
                                "another target of this project")
        endif()
        add_launcher(${target} TOOL "${name}")
        set_target_properties(${target} PROPERTIES OUTPUT_NAME "${name}")
        add_dependencies(launchers ${target})
        list(APPEND targets ${target})
    endforeach()
    install(TARGETS ${targets} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
