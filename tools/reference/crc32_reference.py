#!/usr/bin/env python3
"""Expected CRC32_OfString / CRC32_OfData values: zlib.crc32(x) ^ 0xFFFFFFFF
(the runner's CRC-32 has no final inversion). Prints the table that
tests/Platform/CRC32Test.cpp keeps.

    python3 tools/reference/crc32_reference.py
"""
import zlib

INPUTS = [
    b"",
    b"a",
    b"abc",
    b"123456789",
    b"message digest",
    b"abcdefghijklmnopqrstuvwxyz",
    b"The quick brown fox jumps over the lazy dog",
    b"obj_player",
    b"x",
    b"\x80\xff\xfe high bytes",
    b"%d %s %%",
]


def c_string(data):
    out = ""
    for b in data:
        ch = chr(b)
        if b < 0x20 or b >= 0x7F:
            out += "\\x%02x\" \"" % b
        elif ch in "\\\"":
            out += "\\" + ch
        else:
            out += ch
    return '"' + out + '"'


for data in INPUTS:
    print("    {%s, 0x%08Xu}," % (c_string(data), zlib.crc32(data) ^ 0xFFFFFFFF))
