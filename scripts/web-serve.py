#!/usr/bin/env python3
"""Serves the web build's folder as a plain file server does, with what a phone needs:
each file's brotli or gzip twin (made at build time) where the browser takes it, with
Vary, the manifest's own type, and the page and its service worker checked every time.
   web-serve.py FOLDER [PORT [ADDRESS]]    (PORT 0: any free one; it is printed)"""
import http.server
import os
import sys


def accepts(header, coding):
    """Whether an Accept-Encoding header takes `coding` (named or "*", and not at q=0)."""
    named = star = False
    for item in (header or "").split(","):
        name, _, params = item.strip().partition(";")
        q = params.replace(" ", "")
        refused = q.startswith("q=0") and q[3:].strip("0.") == ""
        if name.strip().lower() == coding:
            if refused:
                return False
            named = True
        elif name.strip() == "*" and not refused:
            star = True
    return named or star


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                      ".js": "text/javascript", ".data": "application/octet-stream"}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        twins = [(c, path + ext) for c, ext in (("br", ".br"), ("gzip", ".gz")) if os.path.isfile(path + ext)]
        chosen = next(((c, f) for c, f in twins if accepts(self.headers.get("Accept-Encoding"), c)), None)
        if not os.path.isfile(path):
            return super().send_head()
        try:
            f = open(chosen[1] if chosen else path, "rb")
        except OSError:
            self.send_error(404)
            return None
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        if chosen:
            self.send_header("Content-Encoding", chosen[0])
        if twins:
            self.send_header("Vary", "Accept-Encoding")
        page = path.endswith(".html") or os.path.basename(path) == "sw.js"
        self.send_header("Cache-Control", "no-cache" if page else "public, max-age=3600")
        self.end_headers()
        return f


def main():
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    address = sys.argv[3] if len(sys.argv) > 3 else "0.0.0.0"
    handler = lambda *a, **k: Handler(*a, directory=folder, **k)  # noqa: E731
    with http.server.ThreadingHTTPServer((address, port), handler) as server:
        print(f"serving {folder} on {address}, port {server.server_address[1]}", flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
