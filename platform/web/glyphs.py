#!/usr/bin/env python3
"""Writes every character the game's texts can show: printable ASCII, the Latin-1, Latin
Extended-A, Greek and Cyrillic letters and marks (names typed by players on the shared
boards), the box that stands for a character none of the faces has, and whatever else the
given source files hold."""
import sys

out, sources = sys.argv[1], sys.argv[2:]
chars = {chr(c) for c in range(0x20, 0x7F)} | {chr(c) for c in range(0xA0, 0x180)}
chars |= {chr(c) for c in range(0x370, 0x530)}  # Greek and Coptic, Cyrillic and its supplement
chars.add("\u25a1")  # the box drawn for a character no face has
for path in sources:
    with open(path, encoding="utf-8") as f:
        chars |= {c for c in f.read() if ord(c) > 0x7E and c.isprintable()}
with open(out, "w", encoding="utf-8") as f:
    f.write("".join(sorted(chars)))
