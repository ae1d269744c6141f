# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer for
# the launcher code and whatever links it (LAUNCHER_SANITIZE); they need
# dynamic linking.

function(launcher_enable_sanitizers target)
    if(LAUNCHER_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
                                                 -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    endif()
endfunction()
