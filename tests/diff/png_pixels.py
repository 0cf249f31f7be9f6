#!/usr/bin/env python3
"""Prints what a PNG holds apart from its bytes' encoding: every chunk but
IDAT in order (type and contents in hex) and a CRC of the decoded pixel
rows, so two PNGs can be told apart by pixels or by metadata alone.

Usage: png_pixels.py FILE.png
"""
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
pos, idat = 8, b""
while pos < len(data):
    (length,) = struct.unpack(">I", data[pos:pos + 4])
    kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
    if kind == b"IDAT":
        idat += body
    else:
        print(kind.decode("latin-1"), body.hex())
    pos += 12 + length
print("pixels", zlib.crc32(zlib.decompress(idat)))
