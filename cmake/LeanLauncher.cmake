# How a lean launcher is compiled and linked: the checks of what the lean
# runtime needs of the compiler, the runtime library (launcher/runtime/ and
# the launcher's code built for it), and the options of a program linked
# with it, whose linked file is then checked (CheckLeanLauncher.cmake).

# What the runtime's own files are compiled with besides the lean options,
# each only where the compiler takes it. No link-time optimisation (see
# below); no _FORTIFY_SOURCE, which makes a C library's headers swap calls for
# their checking variants and, under clang, define the very functions this
# runtime defines: here the runtime is that C library, and it defines the
# checking variants the launcher's fortified calls reach (checked_calls.cpp).
# -Wp,-U comes after any -D or -Wp,-D of the distributor's flags, whichever
# compiler it is.
set(_lean_set_aside "")

# Instrumentation (sanitizers, coverage, profiling, -pg) that the flags of
# a project adding this one may carry: its code calls into a run-time
# library of the compiler's, which needs a C library and its start-up, and a
# lean program links neither. Taken out of the compiler and linker flags of
# this project's directories, and of the options they inherit, wherever a
# lean program is built; the project's own sanitized build is
# LAUNCHER_SANITIZE.
function(_launcher_without_instrumentation variable found)
    set(pattern "^(-f(no-)?sanitize.*|--coverage|-fprofile-arcs|-ftest-coverage|-fprofile-(instr-)?generate.*|\
-fcoverage-mapping|-fcs-profile-generate.*|-pg|-finstrument-functions.*)$")
    set(value "${${variable}}")
    string(REPLACE " " ";" items "${value}")
    set(kept "${items}")
    list(FILTER kept EXCLUDE REGEX "${pattern}")
    list(FILTER items INCLUDE REGEX "${pattern}")
    if(items)
        list(JOIN kept " " value)
        set(${variable} "${value}" PARENT_SCOPE)
        set(${found} ${${found}} ${items} PARENT_SCOPE)
    endif()
endfunction()
if(LAUNCHER_LEAN_AVAILABLE)
    set(_lean_instrumentation "")
    # The flags of the build type, and of every configuration that a
    # multi-configuration generator builds.
    set(_lean_variables CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS)
    foreach(_lean_type IN LISTS CMAKE_BUILD_TYPE CMAKE_CONFIGURATION_TYPES)
        string(TOUPPER "${_lean_type}" _lean_type)
        list(APPEND _lean_variables CMAKE_CXX_FLAGS_${_lean_type} CMAKE_EXE_LINKER_FLAGS_${_lean_type})
    endforeach()
    foreach(variable IN LISTS _lean_variables)
        _launcher_without_instrumentation(${variable} _lean_instrumentation)
    endforeach()
    foreach(property IN ITEMS COMPILE_OPTIONS LINK_OPTIONS)
        get_directory_property(_lean_options ${property})
        _launcher_without_instrumentation(_lean_options _lean_instrumentation)
        set_directory_properties(PROPERTIES ${property} "${_lean_options}")
    endforeach()
    if(_lean_instrumentation)
        list(REMOVE_DUPLICATES _lean_instrumentation)
        list(JOIN _lean_instrumentation " " _lean_instrumentation)
        list(APPEND _lean_set_aside "${_lean_instrumentation} for all of the launchers' programs (instrumented \
code calls the compiler's run-time libraries, which need the C library that a lean program does without)")
    endif()
endif()

if(LAUNCHER_BUILD STREQUAL "lean")
    include(CheckCXXCompilerFlag)
    set(_lean_runtime_options "")
    foreach(flag IN ITEMS -fno-lto -Wp,-U_FORTIFY_SOURCE)
        string(MAKE_C_IDENTIFIER "LAUNCHER_CXX_TAKES${flag}" result)
        check_cxx_compiler_flag(${flag} ${result})
        if(${result})
            list(APPEND _lean_runtime_options ${flag})
        endif()
    endforeach()
    # GCC's loop-pattern distribution makes calls of memcpy and memset out of
    # loops; -fno-builtin keeps clang's (and GCC's other) recognisers off them.
    set(_lean_string_options -fno-builtin)
    check_cxx_compiler_flag(-fno-tree-loop-distribute-patterns LAUNCHER_CXX_TAKES_NO_LOOP_PATTERNS)
    if(LAUNCHER_CXX_TAKES_NO_LOOP_PATTERNS)
        list(APPEND _lean_string_options -fno-tree-loop-distribute-patterns)
    endif()
    # GNU ld keeps empty dynamic tags (DT_NULL) for a prelinker, 5 unless
    # told otherwise; lld keeps none beyond the one that ends the section and
    # does not know the option.
    include(CheckLinkerFlag)
    check_linker_flag(CXX LINKER:--spare-dynamic-tags=1 LAUNCHER_LINKER_TAKES_SPARE_TAGS)

    # Say what of the distributor's flags the lean build does not apply, and
    # why, in one line.
    string(TOUPPER "${CMAKE_BUILD_TYPE}" _lean_type)
    set(_lean_flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_lean_type}} ")
    if(_lean_flags MATCHES "[ ,]-flto[ =]" OR CMAKE_INTERPROCEDURAL_OPTIMIZATION)
        list(APPEND _lean_set_aside "link-time optimisation for launcher/runtime/ only (code generation calls its \
memcpy, strlen and __stack_chk_fail after the linker has chosen what stays)")
    endif()
    if(_lean_flags MATCHES "_FORTIFY_SOURCE")
        list(APPEND _lean_set_aside "_FORTIFY_SOURCE for launcher/runtime/ only (it is the C library: it defines \
the checking functions that the launcher's fortified calls reach)")
    endif()
    if(_lean_flags MATCHES " -f(exceptions|asynchronous-unwind-tables|unwind-tables) ")
        list(APPEND _lean_set_aside "-fexceptions and unwind tables (nothing throws or unwinds in a lean launcher)")
    endif()
endif()
if(_lean_set_aside)
    list(JOIN _lean_set_aside "; " _lean_set_aside)
    message(STATUS "Lean launchers: set aside from the compiler flags: ${_lean_set_aside}")
endif()

# The launcher's code compiled for the lean runtime, from the sources given,
# and the runtime beside it.
function(launcher_add_lean_runtime)
    set(runtime ${PROJECT_SOURCE_DIR}/launcher/runtime)
    set(generated ${PROJECT_BINARY_DIR}/runtime)

    # The C library's error texts, taken from the build machine's C library.
    # A cross build compiles the writer with the build machine's own
    # compiler, since it runs there. The texts are the same on every Linux
    # processor, the codes are not (MIPS numbers most of them otherwise):
    # the table holds each text under its code's name (ENOENT), which the
    # runtime's code numbers as the launcher's processor does.
    if(CMAKE_CROSSCOMPILING)
        find_program(LAUNCHER_BUILD_MACHINE_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
        add_custom_command(OUTPUT ${generated}/error_table.hpp
                           COMMAND ${LAUNCHER_BUILD_MACHINE_CXX} -std=c++23 -O1 -o ${generated}/write_error_table
                                   ${runtime}/write_error_table.cpp
                           COMMAND ${generated}/write_error_table ${generated}/error_table.hpp
                           DEPENDS ${runtime}/write_error_table.cpp VERBATIM)
    else()
        add_executable(launcher_write_error_table ${runtime}/write_error_table.cpp)
        launcher_enable_warnings(launcher_write_error_table)
        set_target_properties(launcher_write_error_table PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${generated}
                                                                    OUTPUT_NAME write_error_table)
        add_custom_command(OUTPUT ${generated}/error_table.hpp
                           COMMAND launcher_write_error_table ${generated}/error_table.hpp
                           DEPENDS launcher_write_error_table VERBATIM)
    endif()
    add_custom_target(launcher_error_table DEPENDS ${generated}/error_table.hpp)

    # The launcher's own code: link-time optimisation and the distributor's
    # other flags apply to it as they come.
    list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
    add_library(launcher_lean STATIC ${sources})
    target_include_directories(launcher_lean PUBLIC ${PROJECT_SOURCE_DIR}/launcher)
    launcher_enable_strict_warnings(launcher_lean)
    launcher_lean_compile_options(launcher_lean)

    # The runtime, as object files that every lean launcher links whole
    # (launcher_lean_link_options). Never link-time optimised: the compiler's code
    # generator calls memcpy, strlen or __stack_chk_fail after the linker has
    # decided which definitions anything refers to, and would find them
    # dropped. A function that nothing defines still fails the link.
    add_library(launcher_lean_runtime OBJECT
        ${runtime}/start.cpp
        ${runtime}/relocations.cpp
        ${runtime}/system_calls.cpp
        ${runtime}/checked_calls.cpp
        ${runtime}/memory.cpp
        ${runtime}/string.cpp
        ${runtime}/strerror.cpp
        ${runtime}/error_descriptions.cpp)
    add_dependencies(launcher_lean_runtime launcher_error_table)
    target_include_directories(launcher_lean_runtime PRIVATE ${PROJECT_SOURCE_DIR}/launcher ${runtime} ${generated})
    launcher_enable_strict_warnings(launcher_lean_runtime)
    launcher_lean_compile_options(launcher_lean_runtime)
    target_compile_options(launcher_lean_runtime PRIVATE ${_lean_runtime_options})
    set_target_properties(launcher_lean_runtime PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
    # The compiler's own helpers, linked after the runtime: the division
    # that 32-bit Arm has no instruction for. libgcc needs no C library.
    target_link_libraries(launcher_lean INTERFACE gcc)
    # The compiler would otherwise turn these loops into calls of themselves.
    set_source_files_properties(${runtime}/string.cpp PROPERTIES COMPILE_OPTIONS "${_lean_string_options}")
endfunction()

# Code that goes into a lean launcher. The canary is a global variable, set
# by start-up, rather than a word at the thread pointer, which nothing sets.
# No _FORTIFY_SOURCE of its own: it checks calls into the C library, and
# there are none (a distributor's stays on the launcher's code, whose
# checking calls the runtime defines; one it does not define fails the
# link).
# No unwind tables: nothing unwinds without exceptions. Optimised for size in
# every build type: a smaller file has fewer pages to fault in, which costs
# a launch more than the few hundred instructions -O2 saves; and unoptimised
# code would call members of std::allocator that only libstdc++ defines.
function(launcher_lean_compile_options target)
    target_compile_options(${target} PRIVATE -fPIE -fno-exceptions -fno-rtti -fstack-protector-strong
                                             ${_lean_canary_option} -fno-asynchronous-unwind-tables
                                             -fno-unwind-tables -ffunction-sections -fdata-sections -Os)
endfunction()

# The entry point is _start wherever the linker's scripts would name another
# (MIPS's name __start). Every symbol is local: MIPS's linker would put each
# global one of a position-independent executable into the dynamic symbol
# table (4 KiB of a launcher), which nothing reads.
set(_lean_local_symbols ${PROJECT_BINARY_DIR}/runtime/local-symbols.map)
file(WRITE ${_lean_local_symbols} "{ local: *; };\n")

# No C library, no C++ library and no start files: a function the code needs
# and the runtime does not give fails the link. Then the linked file is
# checked for anything start-up does not handle, except with UNCHECKED (for
# the check's own tests). --no-dynamic-linker is what
# -static-pie hands the linker, except on riscv64, where GCC 12 hands it a
# dynamic linker instead.
function(launcher_lean_link_options target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "UNCHECKED" "" "")
    target_link_libraries(${target} PRIVATE launcher_lean_runtime)
    target_link_options(${target} PRIVATE -nostdlib -static-pie -Wl,--no-dynamic-linker -Wl,-z,relro -Wl,-z,now
                                          -Wl,-z,noexecstack -Wl,-z,text -Wl,--gc-sections
                                          $<${LAUNCHER_STRIP}:-s> LINKER:--entry=_start
                                          LINKER:--version-script=${_lean_local_symbols})
    # One empty dynamic tag, not GNU ld's 5 for a prelinker: a smaller RELRO
    # segment fits in the page where the read-only data ends, a page less of
    # file. Not none: GNU ld's DT_NULL that ends the dynamic section is the
    # first of them, and without it start-up would read on past the section
    # (the check after the link refuses a section that does not end).
    if(LAUNCHER_LINKER_TAKES_SPARE_TAGS)
        target_link_options(${target} PRIVATE LINKER:--spare-dynamic-tags=1)
    endif()
    if(ARG_UNCHECKED)
        return()
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DOBJDUMP=${CMAKE_OBJDUMP}
                "-DRELOCATION=${_lean_relocation}"
                "-DTHREAD_POINTER=${_lean_thread_pointer}" "-DDISASSEMBLY=${_lean_disassembly}"
                -DSTRIPPED=$<IF:${LAUNCHER_STRIP},ON,OFF>
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckLeanLauncher.cmake
        VERBATIM)
endfunction()
