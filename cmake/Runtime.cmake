# Which runtime the launchers are linked with:
#   lean   (default) the launcher's own runtime in launcher/runtime/: a static
#          position-independent executable with no C library and no C++
#          library linked, the cheapest start there is;
#   glibc  the C library's static-pie start-up (LAUNCHER_STATIC=ON; static
#          without PIE where the C library has no static-pie start-up) or
#          a dynamic build (LAUNCHER_STATIC=OFF).
# The lean runtime exists for x86-64, aarch64, riscv64, i386, ARMv7
# (armhf) and 64-bit little-endian MIPS (mips64el); elsewhere the build
# uses glibc, linked as the toolchain can (below).
set(LAUNCHER_RUNTIME lean CACHE STRING "The launchers' runtime: lean (no C library) or glibc")
set_property(CACHE LAUNCHER_RUNTIME PROPERTY STRINGS lean glibc)
if(NOT LAUNCHER_RUNTIME MATCHES "^(lean|glibc)$")
    message(FATAL_ERROR "LAUNCHER_RUNTIME must be lean or glibc, not \"${LAUNCHER_RUNTIME}\"")
endif()

# The processors the lean runtime has an entry point for, the one
# relocation its start-up applies there, and how code reads the thread
# pointer, which start-up never sets (such code would fault): a regular
# expression for the disassembly.
include(CheckCXXSourceCompiles)
set(LAUNCHER_LEAN_AVAILABLE OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(LAUNCHER_LEAN_AVAILABLE ON)
    set(_lean_relocation R_X86_64_RELATIVE)
    set(_lean_thread_pointer "%fs:")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(LAUNCHER_LEAN_AVAILABLE ON)
    set(_lean_relocation R_AARCH64_RELATIVE)
    set(_lean_thread_pointer "tpidr_el0")
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "riscv64")
    set(LAUNCHER_LEAN_AVAILABLE ON)
    set(_lean_relocation R_RISCV_RELATIVE)
    # The register tp as an operand: "add a5,a5,tp", "ld a0,0(tp)".
    set(_lean_thread_pointer "[,(]tp[^a-z0-9_]")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
    set(LAUNCHER_LEAN_AVAILABLE ON)
    set(_lean_relocation R_386_RELATIVE)
    set(_lean_thread_pointer "%gs:")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(LAUNCHER_LEAN_AVAILABLE ON)
    set(_lean_relocation R_ARM_RELATIVE)
    # The thread register, CP15's c13: "mrc 15, 0, r3, cr13, cr0, {3}".
    set(_lean_thread_pointer "mrc[ \t]+(p)?15, 0, [a-z0-9]+, c(r)?13, c(r)?0, .?3")
    # A stripped file has no marks of which code is Thumb: objdump must be
    # told, or it reads Thumb code as Arm code.
    check_cxx_source_compiles("#ifndef __thumb__\n#error Arm code\n#endif\nint main() {}" LAUNCHER_THUMB)
    if(LAUNCHER_THUMB)
        set(_lean_disassembly -Mforce-thumb)
    endif()
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "mips64el")
    set(LAUNCHER_LEAN_AVAILABLE ON)
    set(_lean_relocation R_MIPS_REL32)
    # The thread pointer, hardware register 29: "rdhwr v1,$29".
    set(_lean_thread_pointer "rdhwr[ \t]+[$a-z0-9]+,[ \t]*[$]29")
    # MIPS's linker scripts name the entry point __start. Its linker also
    # puts every global symbol of a position-independent executable into
    # the dynamic symbol table (4 KiB of a launcher), which nothing reads: a
    # version script makes them all local.
    set(_lean_symbols ${PROJECT_BINARY_DIR}/runtime/local-symbols.map)
    file(WRITE ${_lean_symbols} "{ local: *; };\n")
    set(_lean_link_options LINKER:--entry=_start LINKER:--version-script=${_lean_symbols})
endif()
# The runtime's entry point must also exist for what this compiler makes:
# Arm's is ARMv7's (armhf), not that of older processors (armel).
if(LAUNCHER_LEAN_AVAILABLE)
    set(CMAKE_REQUIRED_INCLUDES ${PROJECT_SOURCE_DIR}/launcher/runtime)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("#include \"arch.hpp\"\nint main() {}" LAUNCHER_LEAN_ENTRY_POINT)
    unset(CMAKE_REQUIRED_INCLUDES)
    unset(CMAKE_REQUIRED_QUIET)
    if(NOT LAUNCHER_LEAN_ENTRY_POINT)
        set(LAUNCHER_LEAN_AVAILABLE OFF)
        string(CONCAT _lean_missing "the lean runtime's start-up for ${CMAKE_SYSTEM_PROCESSOR} does not compile "
                      "for this compiler's processor (launcher/runtime/arch.hpp)")
    endif()
else()
    set(_lean_missing "the lean runtime has no start-up for ${CMAKE_SYSTEM_PROCESSOR}")
endif()

# How this toolchain can link a glibc launcher, found by linking a small C++
# program each way: a static-pie program needs the C library's static-pie
# start file (rcrt1.o), which only some architectures' C libraries ship.
function(_launcher_check_link variable)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("#include <string>
int main(int argc, char**) { return static_cast<int>(std::string(static_cast<unsigned>(argc), 'x').size()); }"
                              ${variable})
endfunction()
_launcher_check_link(LAUNCHER_LINKS_STATIC_PIE -static-pie)
_launcher_check_link(LAUNCHER_LINKS_STATIC -static)
_launcher_check_link(LAUNCHER_LINKS_DYNAMIC -pie)

# LAUNCHER_BUILD: how the launchers of this build are made (lean,
# glibc-static or glibc-dynamic). LAUNCHER_STATIC_PIE: whether a static
# glibc launcher is position-independent. Where static-pie cannot link, a
# static glibc launcher is linked without PIE rather than dynamically: it
# still needs nothing at run time and runs no loader, and only its own
# image has a fixed address (stack, heap and mappings are still
# randomised), where a dynamic one costs a loader and two libraries at
# every launch (docs/architectures.md has the figures).
set(LAUNCHER_STATIC_PIE ${LAUNCHER_LINKS_STATIC_PIE})
if(NOT LAUNCHER_RUNTIME STREQUAL "lean")
    set(_launcher_why "LAUNCHER_RUNTIME=${LAUNCHER_RUNTIME}")
elseif(NOT LAUNCHER_LEAN_AVAILABLE)
    set(_launcher_why "${_lean_missing}")
endif()
if(NOT LAUNCHER_STATIC)
    set(LAUNCHER_BUILD glibc-dynamic)
    set(_launcher_how "dynamic, with glibc (LAUNCHER_STATIC=OFF")
    if(LAUNCHER_RUNTIME STREQUAL "lean")
        string(APPEND _launcher_how "; the lean runtime is static only")
    endif()
    string(APPEND _launcher_how ")")
elseif(LAUNCHER_RUNTIME STREQUAL "lean" AND LAUNCHER_LEAN_AVAILABLE)
    set(LAUNCHER_BUILD lean)
    set(_launcher_how "static-pie, no C library")
elseif(LAUNCHER_LINKS_STATIC_PIE)
    set(LAUNCHER_BUILD glibc-static)
    set(_launcher_how "static-pie with glibc (${_launcher_why})")
elseif(LAUNCHER_LINKS_STATIC)
    set(LAUNCHER_BUILD glibc-static)
    string(CONCAT _launcher_how "static with glibc, not position-independent (${_launcher_why}, and this "
                  "toolchain cannot link static-pie: its C library has no static-pie start file, rcrt1.o; a "
                  "static launcher needs nothing at run time, where a dynamic one would load the C and C++ "
                  "libraries at every launch)")
elseif(LAUNCHER_LINKS_DYNAMIC)
    set(LAUNCHER_BUILD glibc-dynamic)
    set(LAUNCHER_STATIC OFF)
    string(CONCAT _launcher_how "dynamic, with glibc (${_launcher_why}, and this toolchain links no static "
                  "program: no static C or C++ library)")
else()
    message(FATAL_ERROR "This toolchain links no C++ program, static or dynamic: see "
                        "${CMAKE_BINARY_DIR}/CMakeFiles/CMakeError.log")
endif()
message(STATUS "Launchers: ${LAUNCHER_BUILD}: ${_launcher_how}")

# What the runtime's own files are compiled with besides the lean options,
# each only where the compiler takes it. No link-time optimisation (see
# below); no _FORTIFY_SOURCE, which makes a C library's headers swap calls for
# their checking variants and, under clang, define the very functions this
# runtime defines: here the runtime is that C library. -Wp,-U comes after any
# -D or -Wp,-D of the distributor's flags, whichever compiler it is.
if(LAUNCHER_BUILD STREQUAL "lean")
    include(CheckCXXCompilerFlag)
    # Of the options every lean file needs (lean_compile_options) this is the
    # one a compiler may lack; without it there is no lean launcher.
    check_cxx_compiler_flag(-mstack-protector-guard=global LAUNCHER_CXX_TAKES_GLOBAL_CANARY)
    set(_lean_canary_option -mstack-protector-guard=global)
    if(NOT LAUNCHER_CXX_TAKES_GLOBAL_CANARY AND CMAKE_SYSTEM_PROCESSOR MATCHES "^mips")
        # GCC's MIPS port has no such option, as its canary is always the
        # global __stack_chk_guard that start-up sets; the check after the
        # link would still refuse code that read the thread pointer.
        set(_lean_canary_option "")
    elseif(NOT LAUNCHER_CXX_TAKES_GLOBAL_CANARY)
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not take -mstack-protector-guard=global, which the lean "
                            "runtime needs (it sets no thread pointer): configure with -DLAUNCHER_RUNTIME=glibc")
    endif()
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
    # GNU ld keeps empty dynamic tags for a prelinker unless told not to;
    # lld keeps none and does not know the option.
    include(CheckLinkerFlag)
    check_linker_flag(CXX LINKER:--spare-dynamic-tags=0 LAUNCHER_LINKER_TAKES_NO_SPARE_TAGS)

    # Say what of the distributor's flags the lean build does not apply, and
    # why, in one line.
    string(TOUPPER "${CMAKE_BUILD_TYPE}" _lean_type)
    set(_lean_flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_lean_type}} ")
    set(_lean_set_aside "")
    if(_lean_flags MATCHES "[ ,]-flto[ =]" OR CMAKE_INTERPROCEDURAL_OPTIMIZATION)
        list(APPEND _lean_set_aside "link-time optimisation for launcher/runtime/ only (code generation calls its \
memcpy, strlen and __stack_chk_fail after the linker has chosen what stays)")
    endif()
    if(_lean_flags MATCHES "_FORTIFY_SOURCE")
        list(APPEND _lean_set_aside "_FORTIFY_SOURCE for launcher/runtime/ only (it is the C library whose \
functions _FORTIFY_SOURCE would swap for checking ones)")
    endif()
    if(_lean_flags MATCHES " -f(exceptions|asynchronous-unwind-tables|unwind-tables) ")
        list(APPEND _lean_set_aside "-fexceptions and unwind tables (nothing throws or unwinds in a lean launcher)")
    endif()
    if(_lean_set_aside)
        list(JOIN _lean_set_aside "; " _lean_set_aside)
        message(STATUS "Lean launchers: set aside from the compiler flags: ${_lean_set_aside}")
    endif()
endif()

# The launcher's code compiled for the lean runtime: the same sources as the
# hosted libraries, and the runtime beside them.
function(add_lean_runtime_library)
    set(runtime ${PROJECT_SOURCE_DIR}/launcher/runtime)
    set(generated ${PROJECT_BINARY_DIR}/runtime)

    # The C library's error texts, taken from the build machine's C library.
    # A cross build compiles the writer with the build machine's own
    # compiler, since it runs there (the texts and codes are the same on
    # every Linux processor the runtime knows).
    if(CMAKE_CROSSCOMPILING)
        find_program(LAUNCHER_BUILD_MACHINE_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
        add_custom_command(OUTPUT ${generated}/error_table.hpp
                           COMMAND ${LAUNCHER_BUILD_MACHINE_CXX} -std=c++23 -O1 -o ${generated}/write_error_table
                                   ${runtime}/write_error_table.cpp
                           COMMAND ${generated}/write_error_table ${generated}/error_table.hpp
                           DEPENDS ${runtime}/write_error_table.cpp VERBATIM)
    else()
        add_executable(write_error_table ${runtime}/write_error_table.cpp)
        enable_warnings(write_error_table)
        set_target_properties(write_error_table PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${generated})
        add_custom_command(OUTPUT ${generated}/error_table.hpp
                           COMMAND write_error_table ${generated}/error_table.hpp
                           DEPENDS write_error_table VERBATIM)
    endif()
    add_custom_target(error_table DEPENDS ${generated}/error_table.hpp)

    # The launcher's own code: link-time optimisation and the distributor's
    # other flags apply to it as they come.
    add_library(launcher_lean STATIC
        ${PROJECT_SOURCE_DIR}/launcher/argument_vector.cpp
        ${PROJECT_SOURCE_DIR}/launcher/messages.cpp
        ${PROJECT_SOURCE_DIR}/launcher/target_path.cpp
        ${PROJECT_SOURCE_DIR}/launcher/error_output.cpp
        ${PROJECT_SOURCE_DIR}/launcher/launch.cpp
        ${PROJECT_SOURCE_DIR}/launcher/process_start.cpp
        ${PROJECT_SOURCE_DIR}/launcher/target.cpp)
    target_include_directories(launcher_lean PUBLIC ${PROJECT_SOURCE_DIR}/launcher)
    enable_strict_warnings(launcher_lean)
    lean_compile_options(launcher_lean)

    # The runtime, as object files that every lean launcher links whole
    # (lean_link_options). Never link-time optimised: the compiler's code
    # generator calls memcpy, strlen or __stack_chk_fail after the linker has
    # decided which definitions anything refers to, and would find them
    # dropped. A function that nothing defines still fails the link.
    add_library(launcher_lean_runtime OBJECT
        ${runtime}/launch_stack.cpp
        ${runtime}/start.cpp
        ${runtime}/relocations.cpp
        ${runtime}/system_calls.cpp
        ${runtime}/memory.cpp
        ${runtime}/string.cpp
        ${runtime}/strerror.cpp
        ${runtime}/error_descriptions.cpp)
    add_dependencies(launcher_lean_runtime error_table)
    target_include_directories(launcher_lean_runtime PRIVATE ${PROJECT_SOURCE_DIR}/launcher ${runtime} ${generated})
    enable_strict_warnings(launcher_lean_runtime)
    lean_compile_options(launcher_lean_runtime)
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
# there are none (a distributor's stays on the launcher's code, and a
# checking variant the runtime does not define would fail the link).
# No unwind tables: nothing unwinds without exceptions. Optimised for size in
# every build type: a smaller file has fewer pages to fault in, which costs
# a launch more than the few hundred instructions -O2 saves; and unoptimised
# code would call members of std::allocator that only libstdc++ defines.
function(lean_compile_options target)
    target_compile_options(${target} PRIVATE -fPIE -fno-exceptions -fno-rtti -fstack-protector-strong
                                             ${_lean_canary_option} -fno-asynchronous-unwind-tables
                                             -fno-unwind-tables -ffunction-sections -fdata-sections -Os)
endfunction()

# No C library, no C++ library and no start files: a function the code needs
# and the runtime does not give fails the link. Then the linked file is
# checked for anything start-up does not handle. --no-dynamic-linker is what
# -static-pie hands the linker, except on riscv64, where GCC 12 hands it a
# dynamic linker instead.
function(lean_link_options target)
    target_link_libraries(${target} PRIVATE launcher_lean_runtime)
    target_link_options(${target} PRIVATE -nostdlib -static-pie -Wl,--no-dynamic-linker -Wl,-z,relro -Wl,-z,now
                                          -Wl,-z,noexecstack -Wl,-z,text -Wl,--gc-sections
                                          $<$<CONFIG:Release,MinSizeRel>:-s> ${_lean_link_options})
    # No empty dynamic tags kept for a prelinker: a smaller RELRO segment
    # fits in the page where the read-only data ends, a page less of file.
    if(LAUNCHER_LINKER_TAKES_NO_SPARE_TAGS)
        target_link_options(${target} PRIVATE LINKER:--spare-dynamic-tags=0)
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DREADELF=${CMAKE_READELF}
                -DOBJDUMP=${CMAKE_OBJDUMP} -DRELOCATION=${_lean_relocation}
                "-DTHREAD_POINTER=${_lean_thread_pointer}" "-DDISASSEMBLY=${_lean_disassembly}"
                -DSTRIPPED=$<IF:$<CONFIG:Release,MinSizeRel>,ON,OFF>
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckLeanLauncher.cmake
        VERBATIM)
endfunction()
