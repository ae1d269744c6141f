# Runs the check of a linked lean launcher (cmake/CheckLeanLauncher.cmake) on
# a copy of FIXTURE, since the check removes a file it refuses, and passes
# when its output matches EXPECT: what it refuses, or which relocation
# tables it read for a file it accepts (ACCEPT=ON).
#   -DFIXTURE=file -DEXPECT=regex -DACCEPT=ON|OFF -DCHECK=CheckLeanLauncher.cmake
#   and the check's own -DOBJDUMP -DRELOCATION -DTHREAD_POINTER -DDISASSEMBLY -DSTRIPPED
cmake_minimum_required(VERSION 3.25)
get_filename_component(name ${FIXTURE} NAME)
set(copy ${CMAKE_CURRENT_BINARY_DIR}/checked-${name})
file(COPY_FILE ${FIXTURE} ${copy})
execute_process(COMMAND ${CMAKE_COMMAND} --log-level=VERBOSE -DFILE=${copy} -DOBJDUMP=${OBJDUMP}
                        "-DRELOCATION=${RELOCATION}" "-DTHREAD_POINTER=${THREAD_POINTER}"
                        "-DDISASSEMBLY=${DISASSEMBLY}" -DSTRIPPED=${STRIPPED} -P ${CHECK}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
file(REMOVE ${copy})
message("${output}")
if(ACCEPT AND NOT result EQUAL 0)
    message(FATAL_ERROR "the check refused ${name}")
elseif(NOT ACCEPT AND result EQUAL 0)
    message(FATAL_ERROR "the check accepted ${name}")
endif()
if(NOT output MATCHES "${EXPECT}")
    message(FATAL_ERROR "the check's output does not match \"${EXPECT}\"")
endif()
