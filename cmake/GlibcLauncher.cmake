# How a glibc launcher is compiled and linked: static-pie where the C library
# can start one (no dynamic loader runs at start, and address-space
# randomisation still applies), static without PIE where it cannot, or
# dynamic.

# _FORTIFY_SOURCE=2 where the code is optimised, unless the distributor's
# flags choose their own level, which is then kept as it is.
string(TOUPPER "${CMAKE_BUILD_TYPE}" _launcher_build_type)
if(" ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_launcher_build_type}} " MATCHES "_FORTIFY_SOURCE")
    set(_launcher_fortify "")
else()
    set(_launcher_fortify $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()

# Code that goes into a launcher: no exceptions (allocation failure is handled
# by a new-handler, nothing else throws), no RTTI, and the usual hardening.
function(launcher_compile_options target)
    target_compile_options(${target} PRIVATE -fPIE -fno-exceptions -fno-rtti -fstack-protector-strong
                                             ${_launcher_fortify})
endfunction()

function(launcher_link_options target static)
    # noexecstack: nothing runs on the stack, but GCC for MIPS marks no
    # object's stack, and the linker then makes the stack executable.
    target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack
                                          $<${LAUNCHER_STRIP}:-s>)
    if(static AND LAUNCHER_STATIC_PIE)
        target_link_options(${target} PRIVATE -static-pie)
    elseif(static)
        target_link_options(${target} PRIVATE -static)
    else()
        target_link_options(${target} PRIVATE -pie)
    endif()
endfunction()
