#!/usr/bin/env python3
"""Writes a brotli (.br) and a gzip (.gz) twin beside each named file of the page folder,
once at build time, for servers that send whichever the browser takes.
   compress.py FOLDER FILE..."""
import gzip
import os
import subprocess
import sys

folder, names = sys.argv[1], sys.argv[2:]
for name in names:
    path = os.path.join(folder, name)
    with open(path, "rb") as f:
        data = f.read()
    # No name or time in the header: the same build gives the same bytes.
    with open(path + ".gz", "wb") as f:
        f.write(gzip.compress(data, compresslevel=9, mtime=0))
    subprocess.run(["brotli", "--force", "--best", "--output=" + path + ".br", path], check=True)
