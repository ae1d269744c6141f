# How a launcher is compiled and linked. By default a static position-
# independent executable: no dynamic loader runs at start, and address-space
# randomisation still applies. LAUNCHER_STATIC=OFF is for distributions that
# require dynamic linking.
option(LAUNCHER_STATIC "Link the launchers as static position-independent executables" ON)

# Code that goes into a launcher: no exceptions (allocation failure is handled
# by a new-handler, nothing else throws), no RTTI, and the usual hardening.
function(launcher_compile_options target)
    target_compile_options(${target} PRIVATE -fPIE -fno-exceptions -fno-rtti -fstack-protector-strong
                                             $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endfunction()

function(launcher_link_options target static)
    target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now $<$<CONFIG:Release,MinSizeRel>:-s>)
    if(static AND LAUNCHER_STATIC_PIE)
        target_link_options(${target} PRIVATE -static-pie)
    elseif(static)
        target_link_options(${target} PRIVATE -static)
    else()
        target_link_options(${target} PRIVATE -pie)
    endif()
endfunction()
