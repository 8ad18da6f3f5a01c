#!/usr/bin/env python3
"""What the online tests share: a real pulsora-server on a free loopback port with a
throw-away SQLite database and key file, and the headless game driven through its
automation script (standard input) as a player would, with a scripted player that taps
spheres of the active colour and then loses on purpose.

Both tests take the same arguments: PULSORA PULSORA_SERVER.
"""
import json
import os
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

GAME, SERVER = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="pulsora-online-")
failures = []

def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


PORT = free_port()
# The test server on this machine's loopback, which the game and the checks below talk to.
URL = urllib.parse.urlunsplit(("http", "127.0.0.1:%d" % PORT, "", "", ""))
# A game built with a sanitizer reserves more address space than the verifier allows a game.
with open(GAME, "rb") as f:
    SANITIZED = b"__asan_init" in f.read()


class Server:
    def __init__(self):
        self.proc = None

    def start(self):
        log = open(os.path.join(WORK, "server.log"), "a")
        self.proc = subprocess.Popen(
            [SERVER, "--port", str(PORT), "--db", "sqlite:" + os.path.join(WORK, "boards.db"),
             "--key-file", os.path.join(WORK, "server.key"), "--verifier", GAME]
            + (["--verify-memory", "0"] if SANITIZED else []), stdout=log, stderr=log)
        for _ in range(200):
            try:
                urllib.request.urlopen(URL + "/health", timeout=1).read()
                return
            except OSError:
                time.sleep(0.05)
        raise SystemExit("the server did not start")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def top(board):
    with urllib.request.urlopen("%s/v1/boards/%s/top?n=100" % (URL, board), timeout=5) as r:
        return json.load(r)["entries"]


BUTTONS = ["Beige0", "Amarillo1", "Naranja2", "Rojo3", "Morado4", "Azul5", "Verde6"]


class Game:
    """One run of the headless game, driven line by line."""

    def __init__(self, data, realtime=True, date=None, lang="en"):
        args = [GAME, "--headless", "--script", "-", "--data-dir", os.path.join(WORK, data), "--lang", lang,
                "--seed", "7", "--leaderboard", URL]
        if realtime:
            args.append("--realtime")
        if date:
            args += ["--date", date]
        env = dict(os.environ, SDL_VIDEODRIVER="dummy")
        log = open(os.path.join(WORK, "game.log"), "a")
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True, env=env)
        # Frames between the taps that lose a game (two players' games must not be the same
        # touches at the same moments, which the server takes for a copy).
        self.pace = 0

    def send(self, **cmd):
        self.proc.stdin.write(json.dumps(cmd) + "\n")
        self.proc.stdin.flush()
        answer = json.loads(self.proc.stdout.readline())
        if not answer.get("ok"):
            raise SystemExit("the game refused %s: %s" % (cmd, answer))
        return answer

    def boards(self):
        return self.send(cmd="service")["services"]["leaderboard"]

    def wait_signed_in(self):
        return self.settle_until(lambda: self.boards()["initialised"], wall_seconds=30)

    def manager(self, field):
        return self.send(cmd="get", path="GameManager", behaviour="Sc_GameManager")["fields"][field]

    def reachable_sphere(self, field):
        """A sphere well inside the field, where a finger reaches it (spheres cross the
        edges, under the score bar and the colour buttons), or None: the first sphere, else
        the first of a colour (a sphere is named by its colour's digit, which names other
        objects too)."""
        left, right, bottom, top = field
        margin = 0.5
        for query in [{"behaviour": "Sc_Circle"}] + [{"name": str(c)} for c in range(7)]:
            sphere = self.send(cmd="find", **query)["object"]
            if sphere is None or not sphere["activeInHierarchy"] or "Sc_Circle" not in sphere["behaviours"]:
                continue
            x, y = sphere["position"][:2]
            if left + margin < x < right - margin and bottom + margin < y < top - margin:
                return sphere
        return None

    def wait_game_scene(self):
        """The game scene loads once the game has its run ticket (or gave up waiting)."""
        if not self.settle_until(lambda: self.send(cmd="scene")["scene"] == "ClassicGame"):
            raise SystemExit("the game scene did not load")

    def start_classic(self):
        self.send(cmd="call", path="GameManager", behaviour="Sc_GameManager", op="GoToGame", args=[False])

    def open_daily_card(self):
        """The main screen's Daily button, as a player taps it; gives the caption of the
        card's play button ("Play" while today's ranked game is unplayed)."""
        self.send(cmd="tap", path="Canvas/Menu/DiarioBtn")
        self.send(cmd="frames", n=30)  # the card comes in
        return self.send(cmd="object", path="Canvas/Diario/Jugar/Text")["object"]["text"]

    def start_daily(self):
        self.send(cmd="tap", path="Canvas/Diario/Jugar")

    def to_main_screen(self):
        """From the end card, its home button."""
        self.send(cmd="tap", path="RetryMenu/Menu")
        self.send(cmd="frames", n=30)
        return self.send(cmd="scene")["scene"]

    def play(self, hits_wanted, seconds, longest=60, start=None, wait=30, beat=None):
        """A game without the tutorial, classic unless `start` begins another way: after
        `wait` frames, hits `hits_wanted` spheres of the active colour (and more, until its
        score is above `beat`) in at least `seconds` of game time (giving up after `longest`),
        then loses on purpose. Gives (score, hits, seconds)."""
        for field in ("tut", "tut2"):
            self.send(cmd="set", path="GameManager", behaviour="Sc_GameManager", field=field, value=True)
        (start or self.start_classic)()
        self.wait_game_scene()
        self.send(cmd="frames", n=wait)
        return self.play_on(hits_wanted, seconds, longest, beat)

    def play_on(self, hits_wanted, seconds, longest=60, beat=None):
        """The game under way, played as `play` plays it from its start."""
        start = None
        hits = 0
        if getattr(self, "stop_during", None):
            # Down once the game has its ticket.
            self.settle_until(lambda: len(server_log("POST /v1/runs")) > self.runs_before)
            self.send(cmd="frames", n=30)
            self.stop_during.stop()
        while True:
            g = self.send(cmd="get", path="Gameplay", behaviour="Sc_Gameplay")["fields"]
            if start is None:
                start = g["segundosJugados"]
            played = g["segundosJugados"] - start
            # The world's seed is the server's: how many points a hit brings differs from game
            # to game, so a game meant to beat another plays on until it does.
            enough = hits >= hits_wanted and (beat is None or g["puntos"] > beat)
            if played >= longest or (enough and played >= seconds):
                break
            if not enough:
                sphere = self.reachable_sphere(g["limitesC"])
                if sphere is not None:
                    colour = int(sphere["name"])
                    if colour != g["colorActivo"]:
                        self.send(cmd="tap", path=self.send(cmd="find", name=BUTTONS[colour])["path"])
                    # Its path is its colour's digit, which names other objects too: its
                    # position a frame ago is close enough.
                    x, y = sphere["position"][:2]
                    self.send(cmd="tap", x=x, y=y)
                    hits = self.send(cmd="get", path="Gameplay", behaviour="Sc_Gameplay")["fields"]["aciertos"]
                    continue
            self.send(cmd="frames", n=6)
        # Lost as a player loses it, so that its replay plays back to the same end: every
        # sphere tapped with another colour active brings one more in, of the active colour
        # and where the tap was, until one colour has too many. The next tap there has yet
        # another colour active, so that it misses the newcomer too.
        last = None
        for _ in range(400):
            g = self.send(cmd="get", path="Gameplay", behaviour="Sc_Gameplay")["fields"]
            if g["terminado"]:
                break
            sphere = self.reachable_sphere(g["limitesC"])
            if sphere is None:
                self.send(cmd="frames", n=6)
                continue
            colour = int(sphere["name"])
            wrong = next(c for c in range(colour + 1, colour + 8) if c % 7 not in (colour, last)) % 7
            if wrong != g["colorActivo"]:
                self.send(cmd="tap", path=self.send(cmd="find", name=BUTTONS[wrong])["path"])
            last = wrong
            x, y = sphere["position"][:2]
            self.send(cmd="tap", x=x, y=y)
            if self.pace:
                self.send(cmd="frames", n=self.pace)
        if not self.send(cmd="get", path="Gameplay", behaviour="Sc_Gameplay")["fields"]["terminado"]:
            raise SystemExit("the scripted player could not lose the game")
        # The lost animation, then the end card, whose game has been reported.
        self.settle_until(lambda: self.send(cmd="object", path="RetryMenu")["object"]["activeInHierarchy"])
        g = self.send(cmd="get", path="Gameplay", behaviour="Sc_Gameplay")["fields"]
        return g["puntos"], g["aciertos"], g["segundosJugados"]

    def play_stopping(self, server, hits_wanted, seconds, beat=None):
        """Like play, with the server stopped once the game is under way."""
        self.stop_during = server
        self.runs_before = len(server_log("POST /v1/runs"))
        try:
            return self.play(hits_wanted, seconds, beat=beat)[0]
        finally:
            self.stop_during = None

    def settle(self, frames=30):
        self.send(cmd="frames", n=frames)

    def settle_until(self, done, wall_seconds=15):
        """Frames until `done()` holds; the server's answers come on the wall clock, which a
        fast-forwarded game outruns."""
        deadline = time.monotonic() + wall_seconds
        while not done() and time.monotonic() < deadline:
            self.send(cmd="frames", n=6)
            time.sleep(0.02)
        return done()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def names_on(board):
    return [(e["name"], e["score"]) for e in top(board)]


def outbox_scores(data):
    path = os.path.join(WORK, data, "leaderboard-outbox.json")
    return [q["score"] for q in json.load(open(path))["reports"]] if os.path.exists(path) else []


def replays():
    """The server's verdicts on the replays it holds ("pending", "verified", "mismatch"),
    oldest first, as its database keeps them."""
    db = sqlite3.connect(os.path.join(WORK, "boards.db"), timeout=5)
    try:
        return [s for (s,) in db.execute("SELECT status FROM replays ORDER BY submitted, rowid")]
    finally:
        db.close()


def all_checked(wall_seconds=60):
    deadline = time.monotonic() + wall_seconds
    while "pending" in replays() and time.monotonic() < deadline:
        time.sleep(0.1)
    return replays()


def replay_status(ticket):
    with urllib.request.urlopen("%s/v1/replays/%s" % (URL, urllib.parse.quote(ticket, safe="")), timeout=5) as r:
        return json.load(r)["status"]


def checked(ticket, wall_seconds=60):
    """The server's verdict on a ticket's replay once it is no longer pending, or "pending",
    as the game's players may ask for it."""
    deadline = time.monotonic() + wall_seconds
    while time.monotonic() < deadline:
        status = replay_status(ticket)
        if status != "pending":
            return status
        time.sleep(0.1)
    return replay_status(ticket)


def waiting_replays(data):
    folder = os.path.join(WORK, data, "leaderboard-replays")
    return os.listdir(folder) if os.path.isdir(folder) else []


def server_log(what):
    return [l for l in open(os.path.join(WORK, "server.log")) if what in l]


def last_replay(data):
    """The header of a data folder's last game, as the game exports its replay."""
    path = os.path.join(WORK, data, "replays", "last.rpl")
    out = subprocess.run([GAME, "--replay-to-json", path], capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def utc_day(margin=180):
    """Today's UTC date, the day the server's daily board takes tickets for, once at least
    `margin` seconds of it are left: the daily games below all ask for their tickets on it."""
    left = 86400 - time.time() % 86400
    if left < margin:
        time.sleep(left + 1)
    return time.strftime("%Y-%m-%d", time.gmtime())


def finish():
    """The exit status of the test: the work folder stays for a look when a check failed."""
    if failures:
        print("work folder:", WORK)
        sys.exit(1)
    import shutil
    shutil.rmtree(WORK, ignore_errors=True)
