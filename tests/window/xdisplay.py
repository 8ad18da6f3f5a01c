"""A private X server without a window manager, and what is on its screen.

start_display(width, height) starts Xvfb and gives (process, DISPLAY); grab_screen(env)
reads the whole screen as rows of (r, g, b) with xwd.
"""
import os
import struct
import subprocess


def start_display(width, height):
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (width, height),
                             "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def grab_screen(env):
    """The screen's pixels as rows of (r, g, b), read from an xwd dump of the root window."""
    data = subprocess.run(["xwd", "-silent", "-root"], env=env, capture_output=True, timeout=60).stdout
    fields = struct.unpack(">25I", data[:100])
    header, width, height, byte_order, bits, line, colours = (fields[0], fields[4], fields[5], fields[7], fields[11],
                                                              fields[12], fields[19])
    n = bits // 8
    pixels = data[header + colours * 12:]
    rows = []
    for y in range(height):
        row = pixels[y * line:y * line + width * n]
        if byte_order == 0:  # least significant byte first: b, g, r
            rows.append([(row[i + 2], row[i + 1], row[i]) for i in range(0, width * n, n)])
        else:
            rows.append([(row[i + n - 3], row[i + n - 2], row[i + n - 1]) for i in range(0, width * n, n)])
    return rows
