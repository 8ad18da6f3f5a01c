#!/usr/bin/env python3
"""Finishes the page folder: the page itself, told how big its downloads are (for its
loading bar), and the service worker, named after what the build holds, so a new build
replaces the cached one on the next visit. Then every file of the build gets its
compressed twins (compress.py)."""
import hashlib
import json
import os
import subprocess
import sys

out = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
# What the loading bar counts: the files the game downloads before its first frame.
downloads = ["pulsora.wasm", "pulsora.data"]
sizes = {name: os.path.getsize(os.path.join(out, name)) for name in downloads}
with open(os.path.join(here, "index.html"), encoding="utf-8") as f:
    page = f.read()
with open(os.path.join(out, "index.html"), "w", encoding="utf-8") as f:
    f.write(page.replace("@SIZES@", json.dumps(sizes, sort_keys=True)))

files = ["index.html", "pulsora.js", "pulsora.wasm", "pulsora.data", "manifest.webmanifest",
         "icon-192.png", "icon-512.png", "icon-maskable-192.png", "icon-maskable-512.png",
         "screenshot-menu.png", "screenshot-game.png", "cjk.ttf"]
digest = hashlib.sha256()
for name in files:
    with open(os.path.join(out, name), "rb") as f:
        digest.update(f.read())
with open(os.path.join(here, "sw.js"), encoding="utf-8") as f:
    worker = f.read()
worker = worker.replace("@BUILD@", digest.hexdigest()[:16])
with open(os.path.join(out, "sw.js"), "w", encoding="utf-8") as f:
    f.write(worker)

# Pictures are compressed already.
squeezed = [name for name in files + ["sw.js"] if not name.endswith(".png")]
subprocess.run([sys.executable, os.path.join(here, "compress.py"), out] + squeezed, check=True)
