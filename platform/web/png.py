#!/usr/bin/env python3
"""Turns icon-N.rgba and icon-maskable-N.rgba (N x N pixels, RGBA, rows from the top) in
FROM into PNG files of the same names in TO.
   png.py FROM TO N..."""
import struct
import sys
import zlib

src, dst, sizes = sys.argv[1], sys.argv[2], [int(n) for n in sys.argv[3:]]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


for n, kind in [(n, kind) for n in sizes for kind in ("icon", "icon-maskable")]:
    with open(f"{src}/{kind}-{n}.rgba", "rb") as f:
        rgba = f.read()
    if len(rgba) != n * n * 4:
        sys.exit(f"png.py: {kind}-{n}.rgba holds {len(rgba)} bytes, not {n * n * 4}")
    rows = b"".join(b"\0" + rgba[y * n * 4:(y + 1) * n * 4] for y in range(n))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(f"{dst}/{kind}-{n}.png", "wb") as f:
        f.write(png)
