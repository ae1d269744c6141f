# The compiler warnings of every target of the project; CI builds turn them
# into errors (LAUNCHER_WARNINGS_AS_ERRORS). Launcher code also gets the
# conversion warnings: it handles sizes and byte values throughout.

function(launcher_enable_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             $<$<BOOL:${LAUNCHER_WARNINGS_AS_ERRORS}>:-Werror>)
endfunction()

function(launcher_enable_strict_warnings target)
    launcher_enable_warnings(${target})
    target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion)
endfunction()
