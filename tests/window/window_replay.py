#!/usr/bin/env python3
"""A game played in the game's window replays headless to the same score and state.

usage: window_replay.py PULSORA

Starts a private X server (Xvfb) and plays a classic game in the real window with the
X server's own pointer and keyboard (xdotool): the mode chooser, taps on the field and on
the colour buttons, a pause by key and a pause by the button, then home. The window paces
its frames by the display's clock, not the fixed frames of a headless run; the replay it
wrote must still play back headless to the very score and state hash it recorded, and
`pulsora --replay` plays it in the window with its keys (x4, pause, Esc).
"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdisplay import start_display  # noqa: E402

GAME = sys.argv[1]
W, H = 540, 960
WORK = tempfile.mkdtemp(prefix="pulsora-window-")
DATA = os.path.join(WORK, "data")
BUTTONS = ["Beige0", "Amarillo1", "Naranja2", "Rojo3", "Morado4", "Azul5", "Verde6"]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def headless_script(lines):
    """Runs the automation script headless on the test's data folder; gives the answers."""
    out = subprocess.run([GAME, "--headless", "--script", "-", "--data-dir", DATA, "--screen", "%dx%d" % (W, H),
                          "--region", "US"],
                         input="".join(json.dumps(l) + "\n" for l in lines), capture_output=True, text=True,
                         env=dict(os.environ, SDL_VIDEODRIVER="dummy"), timeout=120)
    if out.returncode != 0:
        raise SystemExit("headless script failed: " + out.stderr)
    return [json.loads(l) for l in out.stdout.splitlines() if l.startswith("{")]


MANAGER = {"path": "GameManager", "behaviour": "Sc_GameManager"}


def centre(rect):
    """A UI rectangle (screen pixels from the bottom left) as a window point (from the top left)."""
    x, y, w, h = rect
    return int(x + w / 2), int(H - (y + h / 2))


def world_point(position):
    scale = H / 10
    return int(W / 2 + position[0] * scale), int(H / 2 - position[1] * scale)


def layout():
    """Where the buttons the test presses are, as the game lays them out at this size."""
    find = lambda name: {"cmd": "find", "name": name}
    answers = headless_script(
        [{"cmd": "frames", "n": 30}, find("PlayBtn"), {"cmd": "tap", "path": "Canvas/Menu/PlayBtn"},
         {"cmd": "frames", "n": 40}, find("Classic"), {"cmd": "call", **MANAGER, "op": "GoToGame", "args": [False]},
         {"cmd": "frames", "n": 60}, find("Pausa")] + [find(b) for b in BUTTONS] +
        [{"cmd": "call", "path": "Botones", "behaviour": "Sc_MainBotones", "op": "Pausar"},
         {"cmd": "frames", "n": 60}, find("PausePanel"), {"cmd": "call", **MANAGER, "op": "Menu"}])
    found = [a for a in answers if "path" in a]
    for a in found:
        if a["object"] is None:
            raise SystemExit("the layout probe found no object: %s" % json.dumps(answers))
    points = {}
    for a in found:
        o = a["object"]
        # UI by its rectangle; the colour buttons are in the field, under the camera (five
        # world units above and below the screen's middle).
        points[o["name"]] = centre(o["rect"]) if "rect" in o else world_point(o["position"])
    panel = found[-1]["path"]
    menu = headless_script([{"cmd": "frames", "n": 30}, {"cmd": "call", **MANAGER, "op": "GoToGame", "args": [False]},
                            {"cmd": "frames", "n": 60},
                            {"cmd": "call", "path": "Botones", "behaviour": "Sc_MainBotones", "op": "Pausar"},
                            {"cmd": "frames", "n": 60}, {"cmd": "object", "path": panel + "/Menu"},
                            {"cmd": "call", **MANAGER, "op": "Menu"}])
    points["PauseMenu"] = centre(next(a["object"]["rect"] for a in menu if "object" in a))
    return points


def main():
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            raise SystemExit("%s is needed (scripts/setup.sh installs it)" % tool)
    os.makedirs(DATA)
    # A player past the tutorials, so that the game starts straight away.
    headless_script([{"cmd": "frames", "n": 10}] +
                    [{"cmd": "set", **MANAGER, "field": f, "value": True} for f in ("tut", "tut2")] +
                    [{"cmd": "call", **MANAGER, "op": "SaveLocal"}])
    at = layout()
    xvfb, display = start_display(W + 200, H + 200)
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    env.pop("SDL_VIDEODRIVER", None)
    # Under the sanitizer build: what the system's display stack (D-Bus, the GL driver SDL
    # loads and unloads) keeps at exit is not the game's; the game's own memory is checked
    # for leaks by every headless test of the same build.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    log = open(os.path.join(WORK, "game.log"), "w")
    shots = os.path.join(WORK, "shots")
    game = subprocess.Popen([GAME, "--data-dir", DATA, "--screen", "%dx%d" % (W, H), "--region", "US",
                             "--screenshot-dir", shots], env=env, stdout=log, stderr=log)
    xdo = lambda *args: subprocess.run(["xdotool", *map(str, args)], env=env, capture_output=True, text=True,
                                       timeout=30)
    try:
        window = xdo("search", "--sync", "--onlyvisible", "--name", "^Pulsora$").stdout.split()
        if not window:
            raise SystemExit("the game's window did not appear")
        window = window[0]
        xdo("windowmove", window, 0, 0)
        xdo("windowfocus", "--sync", window)

        def key(name, pause=0.4):
            xdo("key", "--window", window, name)
            time.sleep(pause)

        # The menu is up and taking keys once K has saved a screenshot (a loaded machine
        # may take a while to show the first frames).
        deadline = time.monotonic() + 90
        while not any(f.endswith(".png") for _, _, fs in os.walk(shots) for f in fs):
            if time.monotonic() > deadline or game.poll() is not None:
                raise SystemExit("the game's window never answered a key")
            key("k", 0.5)
        time.sleep(0.5)

        def tap(point, pause=0.25):
            xdo("mousemove", "--window", window, point[0], point[1], "click", "1")
            time.sleep(pause)

        tap(at["PlayBtn"], 1.5)
        tap(at["Classic"], 4.0)  # the count-in of a new game
        # Taps on the field and on colour buttons, as a hurried player makes them.
        rng = random.Random(11)
        for i in range(40):
            if i % 5 == 0:
                tap(at[BUTTONS[rng.randrange(7)]], 0.1)
            tap((rng.randrange(int(W * 0.1), int(W * 0.9)), rng.randrange(int(H * 0.25), int(H * 0.7))),
                rng.uniform(0.05, 0.3))
            if i == 20:
                key("Escape", 1.0)  # pauses
                key("Escape", 4.0)  # and counts back in
        tap(at["Pausa"], 1.0)
        tap(at["PauseMenu"], 2.0)  # home: the game is over, its replay written
        game.terminate()
        code = game.wait(timeout=30)
        check(code == 0, "the window closes cleanly on SIGTERM (exit %s)" % code)

        replay = os.path.join(DATA, "replays", "last.rpl")
        check(os.path.exists(replay), "the window's game wrote its replay")
        if os.path.exists(replay):
            check_headless(replay)
            watch_in_window(replay, env, log, xdo)
    finally:
        if game.poll() is None:
            game.kill()
        xvfb.terminate()
        xvfb.wait()
        log.close()

    if failures:
        print("game log:\n" + open(os.path.join(WORK, "game.log")).read())
    else:
        shutil.rmtree(WORK, ignore_errors=True)
    print("%d failed" % len(failures) if failures else "all passed")
    sys.exit(1 if failures else 0)


def check_headless(replay):
    """The replay as JSON holds the window's game; played headless it ends as recorded."""
    doc = json.loads(subprocess.run([GAME, "--replay-to-json", replay], capture_output=True, text=True).stdout)
    events = [e for f in doc["frames"] for e in f["events"]]
    kinds = {e.get("kind") for e in events}
    print("replay: %d frames, %d events (%s)" % (doc["length"], len(events), ", ".join(sorted(map(str, kinds)))))
    check(doc["mode"] == "classic" and doc["length"] > 60 * 8,
          "a classic game of more than 8 seconds was recorded")
    check(len([e for e in events if e.get("kind") == "begin"]) >= 30, "the taps made in the window are in it")
    played = subprocess.run([GAME, "--headless", "--replay", replay], capture_output=True, text=True,
                            env=dict(os.environ, SDL_VIDEODRIVER="dummy"), timeout=120)
    print(played.stdout.strip())
    check(played.returncode == 0 and "as recorded" in played.stdout,
          "played headless, it ends with the score and state hash the window recorded")


def watch_in_window(replay, env, log, xdo):
    """`pulsora --replay` plays it in the window: 4 speeds it up, space pauses, it runs to
    its end, Esc leaves; the title says which."""
    viewer = subprocess.Popen([GAME, "--replay", replay], env=env, stdout=log, stderr=log)
    try:
        found = xdo("search", "--sync", "--onlyvisible", "--name", "^Pulsora - ").stdout.split()
        if not found:
            check(False, "the replay's window appeared")
            return
        win = found[0]
        xdo("windowfocus", "--sync", win)

        def title_becomes(want, seconds=30):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                title = xdo("getwindowname", win).stdout.strip()
                if title == want:
                    return True
                time.sleep(0.2)
            print("title: %r, wanted %r" % (title, want))
            return False

        shown = title_becomes("Pulsora - replay x1")
        xdo("key", "--window", win, "4")
        faster = title_becomes("Pulsora - replay x4")
        xdo("key", "--window", win, "space")
        paused = title_becomes("Pulsora - replay x4 (paused)")
        check(shown and faster and paused, "the replay plays in the window at x1, x4 and paused by its keys")
        xdo("key", "--window", win, "space")
        check(title_becomes("Pulsora - replay (ended)", 120), "and runs to its end")
        xdo("key", "--window", win, "Escape")
        code = viewer.wait(timeout=30)
        check(code == 0, "Esc leaves it (exit %s)" % code)
    finally:
        if viewer.poll() is None:
            viewer.kill()


main()
