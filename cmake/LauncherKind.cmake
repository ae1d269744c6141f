# Which kind of launcher this build makes, LAUNCHER_BUILD: lean (the
# launcher's own runtime, launcher/runtime/: static-pie with no C library
# and no C++ library linked, the cheapest start there is), glibc-static (the
# C library's static-pie start-up; static without PIE where the C library
# has no static-pie start-up) or glibc-dynamic. It follows from
# LAUNCHER_RUNTIME and LAUNCHER_STATIC, from whether the lean runtime exists
# for this build's architecture (its row of cmake/architectures.txt names
# the relocation its start-up applies) and from what this toolchain links.
# Configure says which, and why, in one line.

# Whether the lean runtime has an entry point for this build's architecture,
# the one relocation its start-up applies there (its type's number, as the
# ELF file holds it: cmake/CheckLeanLauncher.cmake; its name follows in
# parentheses), and how code reads the thread pointer, which start-up never
# sets (such code would fault): a regular expression for the disassembly.
# All three are the architecture's row of cmake/architectures.txt.
include(CheckCXXSourceCompiles)
set(LAUNCHER_LEAN_AVAILABLE OFF)
if(LAUNCHER_ARCHITECTURE_LEAN)
    set(LAUNCHER_LEAN_AVAILABLE ON)
    string(REGEX REPLACE " *\\(.*" "" _lean_relocation "${LAUNCHER_ARCHITECTURE_LEAN}")
    string(REPLACE " " ";" _lean_relocation "${_lean_relocation}")
    if(NOT _lean_relocation MATCHES "^[0-9]+(;[0-9]+)*$")
        message(FATAL_ERROR "The lean runtime's relocation for ${LAUNCHER_ARCHITECTURE} must be its type's number, "
                            "not \"${LAUNCHER_ARCHITECTURE_LEAN}\" (cmake/architectures.txt)")
    endif()
    string(REPLACE " or " "|" _lean_thread_pointer "${LAUNCHER_ARCHITECTURE_TP}")
    # A stripped file has no marks of which code is Thumb: objdump must be
    # told, or it reads Thumb code as Arm code.
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("#ifndef __thumb__\n#error Arm code\n#endif\nint main() {}" LAUNCHER_THUMB)
    unset(CMAKE_REQUIRED_QUIET)
    if(LAUNCHER_THUMB)
        set(_lean_disassembly -Mforce-thumb)
    endif()
endif()
# The runtime's entry point must also exist for what this compiler makes
# (launcher/runtime/arch.hpp).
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
endif()
# The canary of every guarded function must be the global variable that
# start-up sets (launcher_lean_compile_options), never a word at the thread pointer,
# which nothing sets. -mstack-protector-guard=global asks for it. A
# compiler may lack the option for a processor and read the global anyway
# (32-bit Arm's, whose canary is global unless told otherwise), lack it and
# read the thread pointer (clang 16 and 19 for ppc64el), or take it and
# still read the thread pointer (clang 21 for ppc64el): then its guarded
# code would fault, so the launchers are glibc's, whose start-up sets both.
# Seen in the object file of a guarded function, compiled as the runtime is
# (no link-time optimisation, whose objects hold no code yet): a global
# canary is a reference to __stack_chk_guard by name. LAUNCHER_LEAN_CANARY
# is the option that gives it, or "" where the compiler's default does.
function(_launcher_global_canary out)
    set(canary ${PROJECT_BINARY_DIR}/CMakeFiles/LauncherGlobalCanary)
    file(WRITE ${canary}/guarded.cpp "void fill(char* bytes);\nint guarded(int i) {\n    char bytes[32];\n"
                                     "    fill(bytes);\n    return bytes[i];\n}\n")
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    try_compile(compiles ${canary}/build SOURCES ${canary}/guarded.cpp
                COMPILE_DEFINITIONS -fPIE -fno-lto -fstack-protector-all ${ARGN} COPY_FILE ${canary}/guarded.a NO_CACHE)
    set(${out} OFF PARENT_SCOPE)
    if(compiles)
        file(STRINGS ${canary}/guarded.a guard REGEX "__stack_chk_guard")
        if(guard)
            set(${out} ON PARENT_SCOPE)
        endif()
    endif()
endfunction()
if(LAUNCHER_LEAN_AVAILABLE AND NOT DEFINED CACHE{LAUNCHER_LEAN_CANARY})
    _launcher_global_canary(_canary_global -mstack-protector-guard=global)
    set(_canary_option -mstack-protector-guard=global)
    if(NOT _canary_global)
        _launcher_global_canary(_canary_global)
        set(_canary_option "")
    endif()
    if(NOT _canary_global)
        set(_canary_option NOTFOUND)
    endif()
    set(LAUNCHER_LEAN_CANARY "${_canary_option}" CACHE INTERNAL
        "the option that keeps the stack-protector canary in __stack_chk_guard")
endif()
# Where the compiler reads the canary at the thread pointer, an
# architecture whose entry point points the thread pointer at start-up's
# canary (its row's canary column: s390x, whose GCC has no global canary)
# is lean all the same; the check after the link then refuses only the
# row's narrower pattern of thread-pointer use.
set(_lean_canary_option "${LAUNCHER_LEAN_CANARY}")
if(LAUNCHER_LEAN_AVAILABLE AND LAUNCHER_LEAN_CANARY STREQUAL "NOTFOUND" AND LAUNCHER_ARCHITECTURE_CANARY)
    set(_lean_canary_option "")
    string(REPLACE " or " "|" _lean_thread_pointer "${LAUNCHER_ARCHITECTURE_CANARY}")
elseif(LAUNCHER_LEAN_AVAILABLE AND LAUNCHER_LEAN_CANARY STREQUAL "NOTFOUND")
    set(LAUNCHER_LEAN_AVAILABLE OFF)
    string(CONCAT _lean_missing "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} keeps no stack-protector "
                  "canary in a global variable for ${CMAKE_SYSTEM_PROCESSOR} (-mstack-protector-guard=global), and "
                  "the lean runtime sets no thread pointer")
endif()
if(NOT LAUNCHER_LEAN_AVAILABLE AND NOT _lean_missing)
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
    string(CONCAT _launcher_how "dynamic, with glibc (${_launcher_why}, and this toolchain links no static "
                  "program: no static C or C++ library)")
else()
    message(FATAL_ERROR "This toolchain links no C++ program, static or dynamic: see "
                        "${PROJECT_BINARY_DIR}/CMakeFiles/CMakeError.log")
endif()
message(STATUS "Launchers: ${LAUNCHER_BUILD}: ${_launcher_how}")
# Whether the launchers load libraries at run time: what the packages and
# the tests ask, whichever setting made it so.
set(LAUNCHER_DYNAMIC OFF)
if(LAUNCHER_BUILD STREQUAL "glibc-dynamic")
    set(LAUNCHER_DYNAMIC ON)
endif()

