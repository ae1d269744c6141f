# Run after each lean launcher is linked (cmake -P): fails the build when the
# file holds anything its start-up does not handle, or lacks the hardening
# it must have. On failure the file is removed, so that the next build links
# and checks it again.
#   -DFILE=launcher -DREADELF=readelf -DOBJDUMP=objdump
#   -DRELOCATION=R_X86_64_RELATIVE -DTHREAD_POINTER=%fs: -DSTRIPPED=ON|OFF
# (THREAD_POINTER: a regular expression for the disassembly; DISASSEMBLY:
# objdump's options for this processor's code, -Mforce-thumb for Thumb)

set(problems "")
macro(problem text)
    list(APPEND problems "${text}")
endmacro()

function(elf_output out)
    execute_process(COMMAND ${ARGN} ${FILE} OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
        file(REMOVE ${FILE})
        message(FATAL_ERROR "${ARGV1} ${FILE} failed: ${errors}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

elf_output(header ${READELF} -hW)
if(NOT header MATCHES "Type:[ ]+DYN")
    problem("not position-independent (ELF type is not DYN)")
endif()

elf_output(segments ${READELF} -lW)
if(segments MATCHES "\n[ ]+INTERP ")
    problem("has an interpreter (PT_INTERP)")
endif()
if(segments MATCHES "\n[ ]+TLS ")
    problem("has a TLS segment, which start-up does not set up")
endif()
if(NOT segments MATCHES "\n[ ]+GNU_RELRO ")
    problem("has no RELRO segment")
endif()
if(NOT segments MATCHES "\n[ ]+GNU_STACK [^\n]* RW  ")
    problem("the stack is not marked non-executable")
endif()

elf_output(dynamic ${READELF} -dW)
# Start-up runs no constructors and applies only the DT_RELA and DT_REL
# tables (the latter on processors whose relocations keep their addend in
# the word they relocate, i386 among them).
foreach(tag NEEDED INIT FINI INIT_ARRAY FINI_ARRAY PREINIT_ARRAY JMPREL RELR TEXTREL)
    if(dynamic MATCHES "\\(${tag}\\)")
        problem("its dynamic section has a ${tag} entry")
    endif()
endforeach()

elf_output(sections ${READELF} -SW)
foreach(section .init_array .fini_array .preinit_array .ctors .dtors .init .fini .tdata .tbss)
    string(REPLACE "." "\\." pattern "${section}")
    if(sections MATCHES "\\] ${pattern} ")
        problem("has a ${section} section, which start-up does not run")
    endif()
endforeach()
if(STRIPPED AND sections MATCHES "\\] \\.symtab ")
    problem("is not stripped")
endif()

# Every relocation must be the relative one that start-up applies. Every
# entry readelf counts must be one this reads, or the check would pass what
# it cannot parse.
elf_output(relocations ${READELF} -rW)
string(REGEX MATCHALL "\n[0-9a-f]+ +[0-9a-f]+ +[A-Z0-9_]+" entries "${relocations}")
string(REGEX MATCHALL "contains [0-9]+ entr" counts "${relocations}")
set(counted 0)
foreach(count IN LISTS counts)
    string(REGEX REPLACE "[^0-9]" "" count "${count}")
    math(EXPR counted "${counted} + ${count}")
endforeach()
list(LENGTH entries parsed)
if(NOT parsed EQUAL counted)
    problem("readelf lists ${counted} relocations, of which ${parsed} could be read")
endif()
foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".* " "" type "${entry}")
    if(NOT type STREQUAL "${RELOCATION}")
        problem("has a ${type} relocation, and start-up applies only ${RELOCATION}")
        break()
    endif()
endforeach()
if(relocations MATCHES "\\.relr")
    problem("has packed relative relocations (RELR), which start-up does not apply")
endif()

elf_output(code ${OBJDUMP} -d --no-show-raw-insn ${DISASSEMBLY})
if(code MATCHES "${THREAD_POINTER}")
    problem("reads the thread pointer (${THREAD_POINTER}), which start-up never sets")
endif()

if(problems)
    file(REMOVE ${FILE})
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "${FILE} cannot run on the lean runtime:\n  ${text}")
endif()
