#!/usr/bin/env python3
"""Writes the service worker into the page folder, named after what the build holds, so a
new build replaces the cached one on the next visit."""
import hashlib
import os
import sys

out = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
files = ["index.html", "pulsora.js", "pulsora.wasm", "pulsora.data", "manifest.webmanifest",
         "icon-192.png", "icon-512.png"]
digest = hashlib.sha256()
for name in files:
    with open(os.path.join(out, name), "rb") as f:
        digest.update(f.read())
with open(os.path.join(here, "sw.js"), encoding="utf-8") as f:
    worker = f.read()
worker = worker.replace("@BUILD@", digest.hexdigest()[:16])
with open(os.path.join(out, "sw.js"), "w", encoding="utf-8") as f:
    f.write(worker)
