# Runs the check of a linked lean launcher (cmake/CheckLeanLauncher.cmake) on
# a copy of FIXTURE, since the check removes a file it refuses, spoiled first
# by MUTATOR's MUTATION if one is given (lean_check_mutate.cpp), and passes
# when its output matches EXPECT: what it refuses, or which relocation
# tables it read for a file it accepts (ACCEPT=ON). A refusal must be the
# check's own, with the file removed, never an error of a CMake command it
# ran into.
#   -DFIXTURE=file -DEXPECT=regex -DACCEPT=ON|OFF -DCHECK=CheckLeanLauncher.cmake
#   [-DMUTATOR=lean_check_mutate -DMUTATION=name]
#   and the check's own -DOBJDUMP -DRELOCATION -DTHREAD_POINTER -DDISASSEMBLY -DSTRIPPED
cmake_minimum_required(VERSION 3.25)
get_filename_component(name ${FIXTURE} NAME)
if(MUTATION)
    string(APPEND name "-${MUTATION}")
endif()
set(copy ${CMAKE_CURRENT_BINARY_DIR}/checked-${name})
file(COPY_FILE ${FIXTURE} ${copy})
if(MUTATION)
    execute_process(COMMAND ${MUTATOR} ${copy} ${MUTATION} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        file(REMOVE ${copy})
        message(FATAL_ERROR "could not spoil ${name}")
    endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --log-level=VERBOSE -DFILE=${copy} -DOBJDUMP=${OBJDUMP}
                        "-DRELOCATION=${RELOCATION}" "-DTHREAD_POINTER=${THREAD_POINTER}"
                        "-DDISASSEMBLY=${DISASSEMBLY}" -DSTRIPPED=${STRIPPED} -P ${CHECK}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
set(removed ON)
if(EXISTS ${copy})
    set(removed OFF)
endif()
file(REMOVE ${copy})
message("${output}")
if(ACCEPT AND NOT result EQUAL 0)
    message(FATAL_ERROR "the check refused ${name}")
elseif(NOT ACCEPT AND result EQUAL 0)
    message(FATAL_ERROR "the check accepted ${name}")
elseif(NOT ACCEPT AND NOT removed)
    message(FATAL_ERROR "the check refused ${name} and left the file in place")
endif()
# CMake names the command whose error stopped a script: a refusal comes from
# message(), anything else is the check failing to read the file.
if(output MATCHES "CMake Error at [^\n]* \\(([a-z_]+)\\):" AND NOT CMAKE_MATCH_1 STREQUAL "message")
    message(FATAL_ERROR "the check stopped on an error of ${CMAKE_MATCH_1}(), not a refusal of its own")
endif()
# CMake breaks a message's lines where it likes.
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
if(NOT flat MATCHES "${EXPECT}")
    message(FATAL_ERROR "the check's output does not match \"${EXPECT}\"")
endif()
