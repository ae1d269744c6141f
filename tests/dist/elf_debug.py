#!/usr/bin/env python3
"""Prints what a distribution's debug package needs of an ELF file, read from
the file itself: its GNU build ID, and whether it holds a symbol table and
debug information. One "name value" a line:

    build-id 3f9c...|none
    symtab yes|no
    debug-info yes|no

A file whose .debug_info is NOBITS (the stripped half that find-debuginfo
and dh_strip leave) counts as without. Usage: elf_debug.py FILE
"""
import struct
import sys


def sections(data):
    if data[:4] != b"\x7fELF":
        raise ValueError("not an ELF file")
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    if wide:
        shoff, = struct.unpack_from(order + "Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x3A)
        layout = order + "IIQQQQIIQQ"
    else:
        shoff, = struct.unpack_from(order + "I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x2E)
        layout = order + "IIIIIIIIII"
    headers = [struct.unpack_from(layout, data, shoff + i * shentsize) for i in range(shnum)]
    names = headers[shstrndx]
    for name, kind, _flags, _addr, offset, size, *_ in headers:
        start = names[4] + name
        label = data[start:data.index(b"\0", start)].decode()
        yield label, kind, data[offset:offset + size], order


def main(path):
    with open(path, "rb") as file:
        data = file.read()
    build_id, symtab, debug_info = "none", "no", "no"
    for name, kind, content, order in sections(data):
        if name == ".symtab":
            symtab = "yes"
        elif name == ".debug_info" and kind != 8 and content:  # 8: SHT_NOBITS
            debug_info = "yes"
        elif name == ".note.gnu.build-id" and kind == 7:  # SHT_NOTE
            namesz, descsz, note = struct.unpack_from(order + "III", content, 0)
            start = 12 + (namesz + 3) // 4 * 4
            if note == 3 and content[12:12 + namesz] == b"GNU\0":  # NT_GNU_BUILD_ID
                build_id = content[start:start + descsz].hex()
    print("build-id", build_id)
    print("symtab", symtab)
    print("debug-info", debug_info)


if __name__ == "__main__":
    main(sys.argv[1])
