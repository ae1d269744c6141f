# Run after each lean launcher is linked (cmake -P): fails the build when the
# file holds anything its start-up does not handle, or lacks the hardening
# it must have. On failure the file is removed, so that the next build links
# and checks it again.
#   -DFILE=launcher -DREADELF=readelf -DOBJDUMP=objdump
#   -DRELOCATION=R_X86_64_RELATIVE -DTHREAD_POINTER=%fs: -DSTRIPPED=ON|OFF
# (THREAD_POINTER: a regular expression for the disassembly; DISASSEMBLY:
# objdump's options for this processor's code, -Mforce-thumb for Thumb)

cmake_minimum_required(VERSION 3.25)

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
string(REGEX MATCH "Entry point address:[ ]+0x([0-9a-fA-F]+)" entry "${header}")
math(EXPR entry "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR entry_end "${entry} + 4" OUTPUT_FORMAT HEXADECIMAL)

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
# Start-up runs no constructors and applies only the DT_RELA, DT_REL and
# DT_RELR tables (DT_REL on processors whose relocations keep their addend
# in the word they relocate, i386 among them).
foreach(tag NEEDED INIT FINI INIT_ARRAY FINI_ARRAY PREINIT_ARRAY JMPREL TEXTREL)
    if(dynamic MATCHES "\\(${tag}\\)")
        problem("its dynamic section has a ${tag} entry")
    endif()
endforeach()

# MIPS: start-up moves the GOT's local entries only; global ones, for the
# dynamic symbols from DT_MIPS_GOTSYM on, would need a symbol's value.
if(dynamic MATCHES "\\(MIPS_GOTSYM\\) +(0x[0-9a-f]+)")
    math(EXPR gotsym "${CMAKE_MATCH_1}")
    if(NOT dynamic MATCHES "\\(MIPS_SYMTABNO\\) +([0-9]+)" OR NOT gotsym EQUAL CMAKE_MATCH_1)
        problem("has global GOT entries (DT_MIPS_GOTSYM ${gotsym}), which start-up does not fill")
    endif()
endif()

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

# Every relocation must be the relative one that start-up applies: a RELA
# entry of that type, or a packed one of a RELR section, which can only be
# relative. Every entry readelf counts must be one this reads, or the check
# would pass what it cannot parse.
elf_output(relocations ${READELF} -rW)
string(REPLACE "\nRelocation section " ";" tables "${relocations}")
list(REMOVE_AT tables 0)
foreach(table IN LISTS tables)
    if(NOT table MATCHES "^'([^']+)' at offset [^\n]* contains ([0-9]+) entr")
        problem("readelf lists a relocation section this cannot read: ${table}")
        continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    set(counted ${CMAKE_MATCH_2})
    if(table MATCHES "\n *([0-9]+) offsets?\n")
        # RELR: readelf counts the packed words, then lists each address
        # they relocate.
        set(counted ${CMAKE_MATCH_1})
        string(REGEX MATCHALL "\n[0-9a-f]+" entries "${table}")
    else()
        string(REGEX MATCHALL "\n[0-9a-f]+ +[0-9a-f]+ +[A-Z0-9_]+" entries "${table}")
        foreach(entry IN LISTS entries)
            string(REGEX REPLACE ".* " "" type "${entry}")
            # R_*_NONE relocates nothing (MIPS's table begins with one).
            if(NOT type STREQUAL "${RELOCATION}" AND NOT type MATCHES "^R_[A-Z0-9]+_NONE$")
                problem("has a ${type} relocation, and start-up applies only ${RELOCATION}")
                break()
            endif()
        endforeach()
    endif()
    list(LENGTH entries parsed)
    if(NOT parsed EQUAL counted)
        problem("readelf lists ${counted} relocations in ${name}, of which ${parsed} could be read")
    endif()
endforeach()

# A file marked for indirect-branch tracking (x86's IBT, Arm's BTI) faults at
# any indirect branch to code without the marker instruction: the entry
# point, written by hand, must carry it too.
elf_output(notes ${READELF} -nW)
elf_output(entry_code ${OBJDUMP} -d --no-show-raw-insn --start-address=${entry} --stop-address=${entry_end})
if(notes MATCHES "x86 feature: [^\n]*IBT" AND NOT entry_code MATCHES ":[ \t]+endbr(64|32)")
    problem("is marked for IBT, and its entry point does not begin with endbr64 or endbr32")
endif()
if(notes MATCHES "AArch64 feature: [^\n]*BTI" AND NOT entry_code MATCHES ":[ \t]+bti[ \t]+c")
    problem("is marked for BTI, and its entry point does not begin with bti c")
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
