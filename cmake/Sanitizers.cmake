# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer for
# the launcher code and whatever links it; they need dynamic linking.
option(LAUNCHER_SANITIZE "Build the launchers with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(LAUNCHER_SANITIZE AND LAUNCHER_STATIC)
    message(FATAL_ERROR "LAUNCHER_SANITIZE needs LAUNCHER_STATIC=OFF")
endif()

function(enable_sanitizers target)
    if(LAUNCHER_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
                                                 -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    endif()
endfunction()
