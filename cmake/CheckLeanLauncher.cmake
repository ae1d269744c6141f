# Run after each lean launcher is linked (cmake -P): fails the build when the
# file holds anything its start-up does not handle, or lacks the hardening
# it must have. On failure the file is removed, so that the next build links
# and checks it again. It reads the ELF file itself, 32- or 64-bit, of either
# byte order: a tool's listing of it changes between versions.
#   -DFILE=launcher -DOBJDUMP=objdump -DRELOCATION=8 -DTHREAD_POINTER=%fs:
#   -DSTRIPPED=ON|OFF
# RELOCATION: the relocation types start-up applies, as numbers (a list).
# 64-bit MIPS packs three types into an entry, the second and third applied
# to the first's result: there the number is type + (type2 << 8) +
# (type3 << 16). THREAD_POINTER: a regular expression for the disassembly;
# DISASSEMBLY: objdump's options for this processor's code, -Mforce-thumb
# for Thumb. With --log-level=VERBOSE it lists the relocation tables it read.
#
# It finds the relocations as start-up does (relocations.cpp): the tables
# that the dynamic section's tags name, read where the PT_LOAD segments put
# their addresses. Every loaded section of relocations must lie within those
# tables, or start-up would leave it unapplied; sections that are never
# loaded, such as the .rela.text of --emit-relocs, do not matter. Every other
# tag is one start-up need not act on, or the file is refused. A header field or table that points past the
# end of the file, or whose sizes do not divide, ends in a refusal that names
# it, before anything reads there.

cmake_minimum_required(VERSION 3.25)

set(problems "")
macro(problem text)
    list(APPEND problems "${text}")
endmacro()

# A file that cannot be read as its headers say is refused at once: nothing
# after the field named can be trusted.
function(unreadable text)
    file(REMOVE ${FILE})
    message(FATAL_ERROR "${FILE} cannot run on the lean runtime: ${text}")
endfunction()

if(NOT RELOCATION MATCHES "^[0-9]+(;[0-9]+)*$")
    message(FATAL_ERROR "RELOCATION must be the relocation types as numbers, not \"${RELOCATION}\"")
endif()

file(SIZE ${FILE} file_size)

# Refuses the file unless `size` bytes at `offset` lie within it; `what` names
# them. Written so that no sum can pass CMake's 64-bit numbers.
function(within offset size what)
    if(size GREATER file_size)
        unreadable("${what}: ${size} bytes, more than the file's ${file_size}")
    endif()
    math(EXPR last_start "${file_size} - ${size}")
    if(offset GREATER last_start)
        unreadable("${what}: ${size} bytes at byte ${offset}, past the end of the file (${file_size} bytes)")
    endif()
endfunction()

# `size` bytes at `offset` of the file, as hexadecimal digits, two a byte, in
# the variable `out`; `out`_what names them for field().
function(read_bytes out offset size what)
    within(${offset} ${size} "${what}")
    set(bytes "")
    if(size GREATER 0)
        file(READ ${FILE} bytes OFFSET ${offset} LIMIT ${size} HEX)
    endif()
    set(${out} "${bytes}" PARENT_SCOPE)
    set(${out}_what "${what}" PARENT_SCOPE)
endfunction()

# The unsigned number of `size` bytes at byte `at` of the bytes read into the
# variable `piece` (read_bytes), in the file's byte order. The callers keep
# within what they read; should one not, the file is refused here, not by
# CMake's own error. CMake's numbers are signed 64-bit: an 8-byte field must
# be below 2^63, as every offset, address and size of a launcher is.
function(field out piece at size)
    string(LENGTH "${${piece}}" digits)
    math(EXPR first "${at} * 2")
    math(EXPR end "${first} + ${size} * 2")
    if(end GREATER digits)
        math(EXPR length "${digits} / 2")
        unreadable("${${piece}_what} (${length} bytes) ends before its field at byte ${at}")
    endif()
    math(EXPR count "${size} * 2")
    string(SUBSTRING "${${piece}}" ${first} ${count} bytes)
    set(value "${bytes}")
    if(little_endian)
        set(value "")
        math(EXPR last "${count} - 2")
        foreach(i RANGE 0 ${last} 2)
            string(SUBSTRING "${bytes}" ${i} 2 byte)
            string(PREPEND value "${byte}")
        endforeach()
    endif()
    if(size EQUAL 8 AND value MATCHES "^[89a-f]")
        unreadable("${${piece}_what} has a 64-bit field of 0x${value} at byte ${at}, beyond what this check reads")
    endif()
    math(EXPR value "0x${value}")
    set(${out} ${value} PARENT_SCOPE)
endfunction()

# The ELF header: class (word size), byte order, type and processor.
if(file_size LESS 16)
    unreadable("is not an ELF file: ${file_size} bytes")
endif()
read_bytes(ident 0 16 "the ELF identification")
if(NOT ident MATCHES "^7f454c46(0[12])(0[12])")
    unreadable("is not an ELF file of 32 or 64 bits")
endif()
math(EXPR word "${CMAKE_MATCH_1} * 4")
math(EXPR bits "${word} * 8")
set(little_endian OFF)
if(CMAKE_MATCH_2 STREQUAL "01")
    set(little_endian ON)
endif()
math(EXPR header_size "24 + 3 * ${word} + 16")
if(file_size LESS header_size)
    unreadable("ends within its ELF header, at byte ${file_size} of ${header_size}")
endif()
read_bytes(header 0 ${header_size} "the ELF header")
field(type header 16 2)
field(machine header 18 2)
field(entry header 24 ${word})
math(EXPR at "24 + ${word}")
field(program_headers header ${at} ${word})
math(EXPR at "24 + 2 * ${word}")
field(section_headers header ${at} ${word})
math(EXPR at "24 + 3 * ${word} + 6")
field(program_header_size header ${at} 2)
math(EXPR at "${at} + 2")
field(program_header_count header ${at} 2)
math(EXPR at "${at} + 2")
field(section_header_size header ${at} 2)
math(EXPR at "${at} + 2")
field(section_count header ${at} 2)
math(EXPR at "${at} + 2")
field(section_names_index header ${at} 2)
if(NOT type EQUAL 3)
    problem("not position-independent (ELF type is not DYN)")
endif()
# The sizes of a program header, a section header and a dynamic entry of
# this class, and the tables' places, all checked before anything is read.
if(word EQUAL 8)
    set(phdr 56)
    set(shdr 64)
else()
    set(phdr 32)
    set(shdr 40)
endif()
math(EXPR dyn "2 * ${word}")
if(NOT program_header_size EQUAL phdr)
    unreadable("e_phentsize ${program_header_size} is not the ${phdr} bytes of a ${bits}-bit program header")
endif()
math(EXPR size "${program_header_count} * ${phdr}")
read_bytes(segments ${program_headers} ${size}
           "the program header table (e_phoff ${program_headers}, e_phnum ${program_header_count})")
if(section_count GREATER 0)
    if(NOT section_header_size EQUAL shdr)
        unreadable("e_shentsize ${section_header_size} is not the ${shdr} bytes of a ${bits}-bit section header")
    endif()
    if(section_names_index GREATER_EQUAL section_count)
        unreadable("e_shstrndx ${section_names_index} names no section: e_shnum is ${section_count}")
    endif()
endif()
math(EXPR size "${section_count} * ${shdr}")
read_bytes(sections ${section_headers} ${size}
           "the section header table (e_shoff ${section_headers}, e_shnum ${section_count})")

# The segments. The fields' places differ by class: p_flags comes second in
# a 64-bit header, seventh in a 32-bit one. The bytes of every segment must
# lie in the file, those read here (PT_LOAD's, where the relocation tables
# are, PT_DYNAMIC's and PT_NOTE's) and the others alike.
if(word EQUAL 8)
    set(p_flags 4)
    set(p_offset 8)
    set(p_vaddr 16)
    set(p_filesz 32)
    set(p_align 48)
else()
    set(p_offset 4)
    set(p_vaddr 8)
    set(p_filesz 16)
    set(p_flags 24)
    set(p_align 28)
endif()
set(segment_names "1:PT_LOAD;2:PT_DYNAMIC;3:PT_INTERP;4:PT_NOTE;6:PT_PHDR;7:PT_TLS;1685382480:PT_GNU_EH_FRAME"
                  "1685382481:PT_GNU_STACK;1685382482:PT_GNU_RELRO;1685382483:PT_GNU_PROPERTY")
set(loads "")
set(notes "")
set(dynamic_offset "")
set(relro OFF)
set(stack_flags "")
# CMake's foreach(RANGE 0 -1) runs twice: each loop over a count goes to the
# count itself and stops there.
foreach(i RANGE 0 ${program_header_count})
    if(i EQUAL program_header_count)
        break()
    endif()
    math(EXPR at "${i} * ${phdr}")
    field(segment_type segments ${at} 4)
    foreach(name IN ITEMS flags offset vaddr filesz align)
        math(EXPR name_at "${at} + ${p_${name}}")
        if(name STREQUAL "flags")
            field(segment_${name} segments ${name_at} 4)
        else()
            field(segment_${name} segments ${name_at} ${word})
        endif()
    endforeach()
    math(EXPR segment_name "${segment_type}" OUTPUT_FORMAT HEXADECIMAL)
    set(segment_name "type ${segment_name}")
    foreach(known IN LISTS segment_names)
        if(known MATCHES "^${segment_type}:(.*)")
            set(segment_name ${CMAKE_MATCH_1})
        endif()
    endforeach()
    within(${segment_offset} ${segment_filesz}
           "${segment_name} segment ${i} (p_offset ${segment_offset}, p_filesz ${segment_filesz})")
    if(segment_type EQUAL 1)  # PT_LOAD
        list(APPEND loads "${segment_vaddr}:${segment_offset}:${segment_filesz}")
    elseif(segment_type EQUAL 2)  # PT_DYNAMIC
        math(EXPR rest "${segment_filesz} % ${dyn}")
        if(NOT rest EQUAL 0)
            unreadable("p_filesz ${segment_filesz} of its PT_DYNAMIC segment is not a whole number of "
                       "${dyn}-byte entries")
        endif()
        set(dynamic_offset ${segment_offset})
        set(dynamic_size ${segment_filesz})
    elseif(segment_type EQUAL 3)
        problem("has an interpreter (PT_INTERP)")
    elseif(segment_type EQUAL 4)  # PT_NOTE
        list(APPEND notes "${i}:${segment_offset}:${segment_filesz}:${segment_align}")
    elseif(segment_type EQUAL 7)
        problem("has a TLS segment, which start-up does not set up")
    elseif(segment_type EQUAL 0x6474e551)  # PT_GNU_STACK
        set(stack_flags ${segment_flags})
    elseif(segment_type EQUAL 0x6474e552)  # PT_GNU_RELRO
        set(relro ON)
    endif()
endforeach()
if(NOT relro)
    problem("has no RELRO segment")
endif()
# Without PT_GNU_STACK the kernel makes the stack executable; PF_X is 1.
if(NOT stack_flags STREQUAL "")
    math(EXPR stack_flags "${stack_flags} & 1")
endif()
if(NOT stack_flags STREQUAL "0")
    problem("the stack is not marked non-executable")
endif()

# Whether `size` bytes at `address` lie within the `length` bytes at
# `start`, in the variable `out`: without a sum that could pass CMake's
# 64-bit numbers.
function(inside out address size start length)
    set(${out} OFF PARENT_SCOPE)
    if(address GREATER_EQUAL start AND size LESS_EQUAL length)
        math(EXPR into "${address} - ${start}")
        math(EXPR room "${length} - ${size}")
        if(into LESS_EQUAL room)
            set(${out} ON PARENT_SCOPE)
        endif()
    endif()
endfunction()

# The file offset of `size` bytes at the loaded address `address`, from the
# PT_LOAD segments' bytes in the file (zero-filled memory past them holds
# nothing the linker wrote); `what` names them.
function(file_offset out address size what)
    foreach(load IN LISTS loads)
        string(REPLACE ":" ";" load "${load}")
        list(GET load 0 vaddr)
        list(GET load 1 offset)
        list(GET load 2 filesz)
        inside(loaded ${address} ${size} ${vaddr} ${filesz})
        if(loaded)
            math(EXPR offset "${address} - ${vaddr} + ${offset}")
            set(${out} ${offset} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    unreadable("${what} lies in no PT_LOAD segment's bytes of the file")
endfunction()

# The dynamic section's tags: those of the tables start-up applies, those it
# need not act on, and those it would have to act on and does not (named for
# the message; any tag of none of the three is refused too). Start-up runs
# no constructors and applies only the DT_RELA, DT_REL and DT_RELR tables
# (DT_REL on processors whose relocations keep their addend in the word they
# relocate, i386 among them), of the entry sizes it reads, and no packed
# table of another kind (lld's Android ones). A processor's own tags
# (DT_LOPROC to DT_HIPROC) mean something else on each: only those listed
# for the processor at hand are known, and any other is refused. Start-up reads the entries up to DT_NULL, which must
# lie within PT_DYNAMIC.
set(applied_tags "7:RELA;8:RELASZ;9:RELAENT;17:REL;18:RELSZ;19:RELENT;35:RELRSZ;36:RELR;37:RELRENT")
set(inert_tags "3:PLTGOT;4:HASH;5:STRTAB;6:SYMTAB;10:STRSZ;11:SYMENT;16:SYMBOLIC;21:DEBUG;24:BIND_NOW;30:FLAGS"
               "0x6ffffef5:GNU_HASH;0x6ffffff0:VERSYM;0x6ffffff9:RELACOUNT;0x6ffffffa:RELCOUNT;0x6ffffffb:FLAGS_1"
               "0x6ffffffc:VERDEF;0x6ffffffd:VERDEFNUM")
set(refused_tags "1:NEEDED;2:PLTRELSZ;12:INIT;13:FINI;14:SONAME;15:RPATH;20:PLTREL;22:TEXTREL;23:JMPREL"
                 "25:INIT_ARRAY;26:FINI_ARRAY;27:INIT_ARRAYSZ;28:FINI_ARRAYSZ;29:RUNPATH;32:PREINIT_ARRAY"
                 "33:PREINIT_ARRAYSZ;0x6000000f:ANDROID_REL;0x60000010:ANDROID_RELSZ;0x60000011:ANDROID_RELA"
                 "0x60000012:ANDROID_RELASZ;0x6fffe000:ANDROID_RELR;0x6fffe001:ANDROID_RELRSZ"
                 "0x6fffe003:ANDROID_RELRENT")
# The processors' tags start-up may leave, by e_machine, a row each. MIPS
# (8): those GNU ld and lld write for a static-pie. The entry point moves
# the GOT's local entries, DT_MIPS_LOCAL_GOTNO of them; the GOT's global
# entries are checked below (DT_MIPS_GOTSYM, DT_MIPS_SYMTABNO); the others
# describe the file to a loader or debugger (DT_MIPS_RLD_MAP_REL, like
# DT_DEBUG, the word where a loader puts its r_debug; DT_MIPS_XHASH, the
# symbols' hash table that binutils 2.35 and later write for
# --hash-style=gnu, as DT_GNU_HASH elsewhere). 64-bit PowerPC (21):
# DT_PPC64_OPT, which GNU ld writes there, what the file lets a loader
# optimise in PLT stubs and TLS calls, of which a launcher has neither.
# AArch64 (183): how the PLT's entries are marked, which lld writes for a
# file marked for BTI or -z pac-plt even with no PLT, and a launcher has
# none (DT_JMPREL is refused).
set(processor_tags "8:0x70000001:MIPS_RLD_VERSION;8:0x70000005:MIPS_FLAGS;8:0x70000006:MIPS_BASE_ADDRESS;\
8:0x7000000a:MIPS_LOCAL_GOTNO;8:0x70000011:MIPS_SYMTABNO;8:0x70000012:MIPS_UNREFEXTNO;8:0x70000013:MIPS_GOTSYM;\
8:0x70000035:MIPS_RLD_MAP_REL;8:0x70000036:MIPS_XHASH"
                   "21:0x70000003:PPC64_OPT"
                   "183:0x70000001:AARCH64_BTI_PLT;183:0x70000003:AARCH64_PAC_PLT")
foreach(tag IN LISTS processor_tags)
    if(tag MATCHES "^${machine}:(.*)")
        list(APPEND inert_tags ${CMAKE_MATCH_1})
    endif()
endforeach()
foreach(kind IN ITEMS applied inert refused)
    foreach(tag IN LISTS ${kind}_tags)
        string(REPLACE ":" ";" tag "${tag}")
        list(GET tag 0 number)
        list(GET tag 1 name)
        math(EXPR number "${number}")
        set(tag_${number} ${name})
        set(tag_${number}_kind ${kind})
    endforeach()
endforeach()
if(dynamic_offset STREQUAL "")
    problem("has no dynamic section (PT_DYNAMIC), where start-up finds its relocations")
else()
    read_bytes(dynamic ${dynamic_offset} ${dynamic_size} "the dynamic section (PT_DYNAMIC)")
    math(EXPR count "${dynamic_size} / ${dyn}")
    set(ended OFF)
    foreach(i RANGE 0 ${count})
        if(i EQUAL count)
            break()
        endif()
        math(EXPR at "${i} * ${dyn}")
        field(tag dynamic ${at} ${word})
        if(tag EQUAL 0)
            set(ended ON)
            break()
        endif()
        math(EXPR value_at "${at} + ${word}")
        field(value dynamic ${value_at} ${word})
        # As start-up does, the last entry of a tag counts.
        set(value_${tag} ${value})
        if(NOT DEFINED tag_${tag})
            math(EXPR hex "${tag}" OUTPUT_FORMAT HEXADECIMAL)
            if(tag GREATER_EQUAL 0x70000000 AND tag LESS_EQUAL 0x7fffffff)
                problem("its dynamic section has a processor-specific tag ${hex}, which start-up does not know on \
this processor (e_machine ${machine})")
            else()
                problem("its dynamic section has a tag ${hex}, which start-up does not know")
            endif()
        elseif(tag_${tag}_kind STREQUAL "refused")
            problem("its dynamic section has a DT_${tag_${tag}} entry, which start-up does not handle")
        endif()
        if(tag EQUAL 30)  # DT_FLAGS, of which DF_TEXTREL is 4
            math(EXPR flags "${value} & 4")
            if(flags EQUAL 4)
                problem("its dynamic section has a TEXTREL flag")
            endif()
        endif()
    endforeach()
    if(NOT ended)
        unreadable("its dynamic section (PT_DYNAMIC) has no DT_NULL within its p_filesz ${dynamic_size}")
    endif()
    # MIPS: start-up moves the GOT's local entries only; global ones, for the
    # dynamic symbols from DT_MIPS_GOTSYM on, would need a symbol's value.
    # There must be none: DT_MIPS_GOTSYM is then DT_MIPS_SYMTABNO, the number
    # of dynamic symbols.
    set(gotsym value_1879048211)
    set(symtabno value_1879048209)
    if(machine EQUAL 8 AND DEFINED ${gotsym} AND NOT "${${gotsym}}" STREQUAL "${${symtabno}}")
        problem("has global GOT entries (DT_MIPS_GOTSYM ${${gotsym}} of ${${symtabno}} dynamic symbols), "
                "which start-up does not fill")
    endif()
endif()

# The relocation tables the tags name: DT_<kind> its address, DT_<kind>SZ
# its size, DT_<kind>ENT its entry's size, which must be what start-up reads
# (a RELR entry is a word; REL one is 2, r_offset and r_info, RELA 3, with
# r_addend). A relocation names a symbol when r_info's symbol index is not 0:
# start-up looks up none. 64-bit MIPS keeps r_info as its symbol index (32
# bits), a special symbol and its three types (a byte each), the first type
# last, in either byte order; every other processor has the type in r_info's
# low bits (8 of 32, 32 of 64), the symbol in the rest.
set(mips64 OFF)
if(machine EQUAL 8 AND word EQUAL 8)
    set(mips64 ON)
endif()
foreach(kind IN ITEMS RELA REL RELR)
    if(kind STREQUAL "RELA")
        math(EXPR entry_size "3 * ${word}")
        set(address_tag value_7)
        set(size_tag value_8)
        set(entry_tag value_9)
    elseif(kind STREQUAL "REL")
        math(EXPR entry_size "2 * ${word}")
        set(address_tag value_17)
        set(size_tag value_18)
        set(entry_tag value_19)
    else()
        set(entry_size ${word})
        set(address_tag value_36)
        set(size_tag value_35)
        set(entry_tag value_37)
    endif()
    # What start-up applies, for the sections' check below: nothing without
    # DT_<kind>, nothing from it without DT_<kind>SZ.
    set(table_size 0)
    if(DEFINED ${size_tag})
        set(table_size ${${size_tag}})
    endif()
    if(DEFINED ${address_tag})
        set(${kind}_table "${${address_tag}};${table_size}")
    endif()
    if(DEFINED ${entry_tag} AND NOT ${entry_tag} EQUAL entry_size)
        problem("DT_${kind}ENT ${${entry_tag}} is not the ${entry_size}-byte entry that start-up reads")
        continue()
    endif()
    if(NOT DEFINED ${address_tag})
        if(table_size GREATER 0)
            problem("its dynamic section has DT_${kind}SZ ${table_size} and no DT_${kind}: start-up applies nothing")
        endif()
        continue()
    endif()
    if(NOT DEFINED ${size_tag})
        problem("its dynamic section has DT_${kind} and no DT_${kind}SZ: start-up applies none of its table")
        continue()
    endif()
    math(EXPR rest "${table_size} % ${entry_size}")
    if(NOT rest EQUAL 0)
        unreadable("DT_${kind}SZ ${table_size} is not a whole number of ${entry_size}-byte entries")
    endif()
    file_offset(table_offset ${${address_tag}} ${table_size}
                "its DT_${kind} table (${table_size} bytes at address ${${address_tag}}, DT_${kind}SZ)")
    read_bytes(table ${table_offset} ${table_size} "its DT_${kind} table")
    math(EXPR count "${table_size} / ${entry_size}")
    if(kind STREQUAL "RELR")
        # Addresses and bitmaps of words to relocate, which can only be
        # relative relocations. Start-up takes the first for an address.
        if(count GREATER 0)
            field(first table 0 ${word})
            math(EXPR bitmap "${first} & 1")
            if(bitmap EQUAL 1)
                problem("its DT_RELR table begins with a bitmap, where start-up takes an address")
            endif()
        endif()
        message(VERBOSE "DT_RELR: ${count} entries")
        continue()
    endif()
    set(types "")
    set(named "")
    foreach(j RANGE 0 ${count})
        if(j EQUAL count)
            break()
        endif()
        math(EXPR info "${j} * ${entry_size} + ${word}")
        if(mips64)
            math(EXPR at1 "${info} + 7")
            math(EXPR at2 "${info} + 6")
            math(EXPR at3 "${info} + 5")
            math(EXPR special_at "${info} + 4")
            field(type1 table ${at1} 1)
            field(type2 table ${at2} 1)
            field(type3 table ${at3} 1)
            field(symbol table ${info} 4)
            field(special table ${special_at} 1)
            math(EXPR symbol "${symbol} | ${special}")
            math(EXPR relocation_type "${type1} + (${type2} << 8) + (${type3} << 16)")
        elseif(word EQUAL 8)
            math(EXPR high "${info} + 4")
            if(NOT little_endian)
                set(high ${info})
                math(EXPR info "${info} + 4")
            endif()
            field(relocation_type table ${info} 4)
            field(symbol table ${high} 4)
        else()
            field(relocation_type table ${info} 4)
            math(EXPR symbol "${relocation_type} >> 8")
            math(EXPR relocation_type "${relocation_type} & 0xff")
        endif()
        if(NOT relocation_type IN_LIST types)
            list(APPEND types ${relocation_type})
        endif()
        if(named STREQUAL "" AND NOT symbol EQUAL 0)
            set(named "${j}:${symbol}")
        endif()
    endforeach()
    list(JOIN types ", " listed)
    if(count EQUAL 0)
        set(listed "none")
    endif()
    message(VERBOSE "DT_${kind}: ${count} entries, of types ${listed}")
    foreach(relocation_type IN LISTS types)
        if(NOT relocation_type IN_LIST RELOCATION)
            list(JOIN RELOCATION " or " allowed)
            problem("has a relocation of type ${relocation_type} in its DT_${kind} table, and start-up applies only \
type ${allowed}")
        endif()
    endforeach()
    if(NOT named STREQUAL "")
        string(REPLACE ":" ";" named "${named}")
        list(GET named 0 j)
        list(GET named 1 symbol)
        problem("entry ${j} of its DT_${kind} table names symbol ${symbol}, and start-up looks up no symbol")
    endif()
endforeach()

# The sections, by their headers, which stripping keeps: none that start-up
# would have to run, no symbol table when stripped, and every loaded section
# of relocations within the tables start-up applies: a linker that gives its
# dynamic section smaller tables, or none, leaves the rest unapplied.
if(section_count EQUAL 0)
    problem("has no section headers, by which this check finds the sections of constructors")
endif()
set(sh_type 4)
set(sh_flags 8)
math(EXPR sh_addr "8 + ${word}")
math(EXPR sh_offset "8 + 2 * ${word}")
math(EXPR sh_size "8 + 3 * ${word}")
set(names "")
if(section_count GREATER 0)
    math(EXPR at "${section_names_index} * ${shdr}")
    math(EXPR offset_at "${at} + ${sh_offset}")
    math(EXPR size_at "${at} + ${sh_size}")
    field(names_offset sections ${offset_at} ${word})
    field(names_size sections ${size_at} ${word})
    read_bytes(names ${names_offset} ${names_size}
               "the section names (section e_shstrndx ${section_names_index}: sh_offset ${names_offset}, \
sh_size ${names_size})")
endif()
# A section's name, from the hexadecimal digits of its first bytes up to a
# NUL (the names' table ends with one), or its number where it has none.
function(section_name out hex number)
    string(REGEX MATCH "^([1-9a-f][0-9a-f]|0[1-9a-f])+" hex "${hex}")
    if(hex STREQUAL "")
        set(${out} "${number}" PARENT_SCOPE)
        return()
    endif()
    string(LENGTH "${hex}" digits)
    math(EXPR last "${digits} - 2")
    set(name "")
    foreach(i RANGE 0 ${last} 2)
        string(SUBSTRING "${hex}" ${i} 2 byte)
        math(EXPR byte "0x${byte}")
        string(ASCII ${byte} character)
        string(APPEND name "${character}")
    endforeach()
    set(${out} "${name}" PARENT_SCOPE)
endfunction()
set(relocation_kinds "4:RELA;9:REL;19:RELR")
set(forbidden_sections .init_array .fini_array .preinit_array .ctors .dtors .init .fini .tdata .tbss)
foreach(i RANGE 0 ${section_count})
    if(i EQUAL section_count)
        break()
    endif()
    math(EXPR at "${i} * ${shdr}")
    field(name_at sections ${at} 4)
    math(EXPR type_at "${at} + ${sh_type}")
    field(section_type sections ${type_at} 4)
    if(name_at GREATER 0 AND name_at GREATER_EQUAL names_size)
        unreadable("sh_name ${name_at} of section ${i} lies past the section names (${names_size} bytes)")
    endif()
    set(name_hex "")
    if(name_at GREATER 0)
        math(EXPR name_digits "${name_at} * 2")
        string(SUBSTRING "${names}" ${name_digits} 64 name_hex)
    endif()
    foreach(forbidden IN LISTS forbidden_sections)
        string(HEX "${forbidden}" forbidden_hex)
        if(name_hex MATCHES "^${forbidden_hex}00")
            problem("has a ${forbidden} section, which start-up does not run")
        endif()
    endforeach()
    if(STRIPPED AND section_type EQUAL 2)  # SHT_SYMTAB
        problem("is not stripped")
    endif()
    # SHT_RELA, SHT_REL and SHT_RELR, of SHF_ALLOC (2), holding anything.
    foreach(kind IN LISTS relocation_kinds)
        if(NOT kind MATCHES "^${section_type}:(.*)")
            continue()
        endif()
        set(kind ${CMAKE_MATCH_1})
        math(EXPR flags_at "${at} + ${sh_flags}")
        math(EXPR address_at "${at} + ${sh_addr}")
        math(EXPR size_at "${at} + ${sh_size}")
        field(section_flags sections ${flags_at} ${word})
        field(section_address sections ${address_at} ${word})
        field(section_size sections ${size_at} ${word})
        math(EXPR loaded "${section_flags} & 2")
        if(loaded EQUAL 0 OR section_size EQUAL 0)
            continue()
        endif()
        section_name(name "${name_hex}" ${i})
        math(EXPR hex "${section_address}" OUTPUT_FORMAT HEXADECIMAL)
        set(what "its section ${name} (SHT_${kind}, ${section_size} bytes at ${hex})")
        if(NOT DEFINED ${kind}_table)
            problem("${what} is not applied by start-up: its dynamic section has no DT_${kind}")
            continue()
        endif()
        list(GET ${kind}_table 0 table_address)
        list(GET ${kind}_table 1 table_size)
        inside(covered ${section_address} ${section_size} ${table_address} ${table_size})
        if(NOT covered)
            math(EXPR table_hex "${table_address}" OUTPUT_FORMAT HEXADECIMAL)
            problem("${what} lies outside the DT_${kind} table that start-up applies (${table_size} bytes at \
${table_hex}, DT_${kind}SZ)")
        endif()
    endforeach()
endforeach()

# What the GNU property notes mark the file for: indirect-branch tracking
# (x86's IBT, GNU_PROPERTY_X86_FEATURE_1_AND bit 0; Arm's BTI,
# GNU_PROPERTY_AARCH64_FEATURE_1_AND bit 0). A note is its name's and its
# description's sizes, its type and both, each padded to the segment's
# alignment (4 or 8); NT_GNU_PROPERTY_TYPE_0 (5) holds properties, each a
# type, a size and the data, padded to a word. Each must end within the
# segment's p_filesz, and each property within its note.
set(ibt OFF)
set(bti OFF)
foreach(note_segment IN LISTS notes)
    string(REPLACE ":" ";" note_segment "${note_segment}")
    list(GET note_segment 0 i)
    list(GET note_segment 1 offset)
    list(GET note_segment 2 size)
    list(GET note_segment 3 align)
    if(align GREATER 8)
        unreadable("p_align ${align} of its PT_NOTE segment ${i} is neither 4 nor 8")
    elseif(align LESS 4)
        set(align 4)
    endif()
    read_bytes(note ${offset} ${size} "its PT_NOTE segment ${i}")
    set(at 0)
    while(at LESS size)
        math(EXPR left "${size} - ${at}")
        if(left LESS 12)
            unreadable("p_filesz ${size} of its PT_NOTE segment ${i} ends within the header of a note, at byte ${at}")
        endif()
        field(name_size note ${at} 4)
        math(EXPR at4 "${at} + 4")
        field(description_size note ${at4} 4)
        math(EXPR at8 "${at} + 8")
        field(note_type note ${at8} 4)
        math(EXPR name_at "${at} + 12")
        math(EXPR description_at "(${name_at} + ${name_size} + ${align} - 1) / ${align} * ${align}")
        math(EXPR description_end "${description_at} + ${description_size}")
        if(description_end GREATER size)
            unreadable("the note at byte ${at} of its PT_NOTE segment ${i} ends at byte ${description_end}, past the \
segment's p_filesz ${size}")
        endif()
        math(EXPR name_digits "${name_at} * 2")
        string(SUBSTRING "${note}" ${name_digits} 8 name_hex)
        if(note_type EQUAL 5 AND name_size EQUAL 4 AND name_hex STREQUAL "474e5500")
            set(property_at ${description_at})
            while(property_at LESS description_end)
                math(EXPR data_at "${property_at} + 8")
                if(data_at GREATER description_end)
                    unreadable("a property at byte ${property_at} of its PT_NOTE segment ${i} runs past its note")
                endif()
                field(property_type note ${property_at} 4)
                math(EXPR size_at "${property_at} + 4")
                field(property_size note ${size_at} 4)
                math(EXPR data_end "${data_at} + ${property_size}")
                if(data_end GREATER description_end)
                    unreadable("a property at byte ${property_at} of its PT_NOTE segment ${i} runs past its note")
                endif()
                if(property_size GREATER_EQUAL 4)
                    field(features note ${data_at} 4)
                    math(EXPR features "${features} & 1")
                    if((machine EQUAL 62 OR machine EQUAL 3) AND property_type EQUAL 0xc0000002 AND features EQUAL 1)
                        set(ibt ON)
                    endif()
                    if(machine EQUAL 183 AND property_type EQUAL 0xc0000000 AND features EQUAL 1)
                        set(bti ON)
                    endif()
                endif()
                math(EXPR property_at "${data_at} + (${property_size} + ${word} - 1) / ${word} * ${word}")
            endwhile()
        endif()
        math(EXPR at "(${description_end} + ${align} - 1) / ${align} * ${align}")
    endwhile()
endforeach()

# A file marked for indirect-branch tracking faults at any indirect branch
# to code without the marker instruction: the entry point, written by hand,
# must carry it too. endbr64 and endbr32 are f3 0f 1e fa and fb; bti c is
# d503245f, and AArch64's instructions are little-endian in either byte
# order of data.
if(ibt OR bti)
    math(EXPR hex "${entry}" OUTPUT_FORMAT HEXADECIMAL)
    file_offset(entry_offset ${entry} 4 "its entry point e_entry ${hex}")
    read_bytes(entry_code ${entry_offset} 4 "its entry point")
    message(VERBOSE "marked for indirect-branch tracking; the entry point's first bytes: ${entry_code}")
    if(ibt AND NOT entry_code MATCHES "^f30f1ef[ab]$")
        problem("is marked for IBT, and its entry point does not begin with endbr64 or endbr32")
    endif()
    if(bti AND NOT entry_code STREQUAL "5f2403d5")
        problem("is marked for BTI, and its entry point does not begin with bti c")
    endif()
endif()

# Only the disassembly shows which instructions read the thread pointer. The
# pattern matches an operand, written alike by every binutils the build
# supports; the C locale keeps objdump's own words in English.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${OBJDUMP} -d --no-show-raw-insn ${DISASSEMBLY} ${FILE}
                OUTPUT_VARIABLE code ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    problem("${OBJDUMP} failed: ${errors}")
endif()
if(code MATCHES "${THREAD_POINTER}")
    problem("reads the thread pointer (${THREAD_POINTER}), which start-up never sets")
endif()

if(problems)
    file(REMOVE ${FILE})
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "${FILE} cannot run on the lean runtime:\n  ${text}")
endif()
