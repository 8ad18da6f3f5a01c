#!/usr/bin/env python3
"""F11 under a plain X server, with no window manager to ask for full screen: the picture
fills the window in full screen and again after it, as it did before.

usage: window_fullscreen.py PULSORA

The game's picture is fitted into whatever the window is (scaled, with bars where the
shapes differ). Each state's window is read off the screen and averaged into a coarse
grid over where the fitted picture lies; the grids must match the one of the window before
F11. A picture drawn for a size the window does not have (the desktop's, into the small
window) lands zoomed and cut, far from it.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdisplay import grab_screen, start_display  # noqa: E402

GAME = sys.argv[1]
W, H = 540, 960             # the game's screen
SCREEN = (1280, 1024)       # the display: another shape, so that full screen has bars
COLS, ROWS = 18, 32
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def geometry(env, window):
    out = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True, timeout=30).stdout
    value = lambda key: int(out.split(key)[1].split()[0])
    return value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:")


def picture_grid(rows, box):
    """The mean colour of each cell of the game's picture as fitted into the window `box`."""
    x, y, w, h = box
    k = min(w / W, h / H)
    pw, ph = W * k, H * k
    px, py = x + (w - pw) / 2, y + (h - ph) / 2
    grid = []
    for j in range(ROWS):
        for i in range(COLS):
            # the middle half of the cell, clear of its edges
            x0, x1 = int(px + (i + 0.25) * pw / COLS), int(px + (i + 0.75) * pw / COLS)
            y0, y1 = int(py + (j + 0.25) * ph / ROWS), int(py + (j + 0.75) * ph / ROWS)
            cell = [rows[yy][xx] for yy in range(y0, y1, 2) for xx in range(x0, x1, 2)]
            grid.append(tuple(sum(c[ch] for c in cell) / len(cell) for ch in range(3)))
    return grid


def distance(a, b):
    """The share of cells whose colour is off by more than 24 levels of 255 in a channel."""
    return sum(1 for p, q in zip(a, b) if max(abs(p[ch] - q[ch]) for ch in range(3)) > 24) / len(a)


def main():
    for tool in ("Xvfb", "xdotool", "xwd", "xwininfo"):
        if shutil.which(tool) is None:
            raise SystemExit("%s is needed (scripts/setup.sh installs it)" % tool)
    work = tempfile.mkdtemp(prefix="pulsora-fullscreen-")
    xvfb, display = start_display(*SCREEN)
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    env.pop("SDL_VIDEODRIVER", None)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    log = open(os.path.join(work, "game.log"), "w")
    game = subprocess.Popen([GAME, "--data-dir", os.path.join(work, "data"), "--screen", "%dx%d" % (W, H)],
                            env=env, stdout=log, stderr=log)
    xdo = lambda *args: subprocess.run(["xdotool", *map(str, args)], env=env, capture_output=True, text=True,
                                       timeout=30)
    try:
        found = xdo("search", "--sync", "--onlyvisible", "--name", "^Pulsora$").stdout.split()
        if not found:
            raise SystemExit("the game's window did not appear")
        window = found[0]
        time.sleep(4)  # the menu's entrance is over

        def state():
            box = geometry(env, window)
            return box, picture_grid(grab_screen(env), box)

        before_box, before = state()
        # A picture against its own later self: what the idle menu's own motion amounts to.
        time.sleep(0.5)
        d = distance(before, state()[1])
        check(d < 0.03, "the idle menu holds still enough to compare (%.0f%% of the picture moved)" % (100 * d))

        xdo("key", "--window", window, "F11")
        time.sleep(2)
        full_box, full = state()
        check(full_box[2:] == SCREEN, "full screen covers the display (window %s)" % (full_box,))
        d = distance(before, full)
        check(d < 0.05, "in full screen the picture fills the window as before (%.0f%% of it differs)" % (100 * d))

        xdo("key", "--window", window, "F11")
        time.sleep(2)
        after_box, after = state()
        check(after_box[2:] == before_box[2:], "leaving full screen gives the window its size back (%s)" % (after_box,))
        d = distance(before, after)
        check(d < 0.05, "after full screen the picture fills the window as before (%.0f%% of it differs)" % (100 * d))
    finally:
        game.terminate()
        try:
            game.wait(timeout=20)
        except subprocess.TimeoutExpired:
            game.kill()
        xvfb.terminate()
        xvfb.wait()
    if failures:
        print(open(os.path.join(work, "game.log")).read()[-3000:])
        sys.exit(1)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
