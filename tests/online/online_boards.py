#!/usr/bin/env python3
"""The game against a real pulsora-server, end to end.

usage: online_boards.py PULSORA PULSORA_SERVER

Starts the server on a free loopback port with a throw-away SQLite database and key file,
then drives the headless game through its automation script (standard input) as a player
would: sign-in, a short game played by tapping spheres of the active colour, its record
on the server's board under the player's name, and its replay, uploaded after the report,
played back by the server's verifier (the game itself, headless) to the same result; a
report and its replay queued while the server is down and delivered once after its
restart; a fast-forwarded game refused as implausible with its local record kept and its
replay not sent; two data folders seeing each other's scores; and the daily challenge, both
players' games started from the main screen's Daily card and verified on the day's board,
for the day's seed, with a second daily game played as practice.
"""
import datetime
import json
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
from concurrent.futures import ThreadPoolExecutor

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
URL = "http://127.0.0.1:%d" % PORT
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

    def __init__(self, data, realtime=True, date=None):
        args = [GAME, "--headless", "--script", "-", "--data-dir", os.path.join(WORK, data), "--lang", "en",
                "--seed", "7", "--leaderboard", URL]
        if realtime:
            args.append("--realtime")
        if date:
            args += ["--date", date]
        env = dict(os.environ, SDL_VIDEODRIVER="dummy")
        log = open(os.path.join(WORK, "game.log"), "a")
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True, env=env)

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

    def play(self, hits_wanted, seconds, longest=60, start=None):
        """A game without the tutorial, classic unless `start` begins another way: hits
        `hits_wanted` spheres of the active colour in at least `seconds` of game time (giving
        up after `longest`), then loses on purpose. Gives (score, hits, seconds)."""
        for field in ("tut", "tut2"):
            self.send(cmd="set", path="GameManager", behaviour="Sc_GameManager", field=field, value=True)
        (start or self.start_classic)()
        self.send(cmd="frames", n=30)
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
            if played >= longest or (hits >= hits_wanted and played >= seconds):
                break
            if hits < hits_wanted:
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
        if not self.send(cmd="get", path="Gameplay", behaviour="Sc_Gameplay")["fields"]["terminado"]:
            raise SystemExit("the scripted player could not lose the game")
        # The lost animation, then the end card, whose game has been reported.
        self.settle_until(lambda: self.send(cmd="object", path="RetryMenu")["object"]["activeInHierarchy"])
        g = self.send(cmd="get", path="Gameplay", behaviour="Sc_Gameplay")["fields"]
        return g["puntos"], g["aciertos"], g["segundosJugados"]

    def play_stopping(self, server, hits_wanted, seconds):
        """Like play, with the server stopped once the game is under way."""
        self.stop_during = server
        self.runs_before = len(server_log("POST /v1/runs"))
        try:
            return self.play(hits_wanted, seconds)[0]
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


def shown_names(game, open_screen=None):
    """The names on the game's leaderboard screen, opened as the rankings button does
    unless `open_screen` opens it another way."""
    if open_screen:
        open_screen()
    else:
        game.send(cmd="call", path="GameManager", behaviour="Sc_GameManager", op="ShowLeaderboard")
    paths = ["ServiceOverlay/Leaderboard/Row%d/Name" % i for i in range(10)]

    def names():
        rows = [game.send(cmd="object", path=p)["object"] for p in paths]
        return sorted(r["text"] for r in rows if r and r["activeInHierarchy"] and r.get("text"))

    game.settle_until(lambda: len(names()) >= 2, wall_seconds=5)
    return names()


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


def settle_all(games, done, wall_seconds=15):
    """Frames of every game in turn until `done()` holds."""
    deadline = time.monotonic() + wall_seconds
    while not done() and time.monotonic() < deadline:
        for g in games:
            g.send(cmd="frames", n=6)
        time.sleep(0.02)
    return done()


def utc_day(margin=180):
    """Today's UTC date, the day the server's daily board takes tickets for, once at least
    `margin` seconds of it are left: the daily games below all ask for their tickets on it."""
    left = 86400 - time.time() % 86400
    if left < margin:
        time.sleep(left + 1)
    return time.strftime("%Y-%m-%d", time.gmtime())


def daily_seed(day):
    """The seed of a day's game, as every player's game and the server derive it."""
    z = (datetime.date.fromisoformat(day) - datetime.date(1970, 1, 1)).days + 0x9E3779B97F4A7C15
    mask = (1 << 64) - 1
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
    return (z ^ (z >> 31)) & ((1 << 62) - 1)


def last_replay(data):
    """The header of a data folder's last game, as the game exports its replay."""
    path = os.path.join(WORK, data, "replays", "last.rpl")
    out = subprocess.run([GAME, "--replay-to-json", path], capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def attempts(board):
    """The server's verdicts on the replays of a daily board's ranked games, one game per
    player and day, as its database keeps them: None for a game whose replay it has not."""
    db = sqlite3.connect(os.path.join(WORK, "boards.db"), timeout=5)
    try:
        return [s for (s,) in db.execute("SELECT r.status FROM attempts a LEFT JOIN replays r ON r.ticket = a.ticket"
                                         " WHERE a.board = ? ORDER BY a.at, a.rowid", (board,))]
    finally:
        db.close()


def all_checked_on(board, wall_seconds=60):
    deadline = time.monotonic() + wall_seconds
    while "pending" in attempts(board) and time.monotonic() < deadline:
        time.sleep(0.1)
    return attempts(board)


server = Server()
server.start()
try:
    # A real-time game: signed in, its record on the board under the player's name.
    a = Game("a")
    check(a.wait_signed_in(), "the game signs in to the server (an account made on the way)")
    account_file = os.path.join(WORK, "a", "leaderboard-account.json")
    name_a = json.load(open(account_file))["servers"][URL]["name"]
    check(os.stat(account_file).st_mode & 0o777 == 0o600, "the account file is readable by its owner only")
    score, hits, secs = a.play(hits_wanted=2, seconds=2)
    check(hits >= 2 and score >= 1, "the scripted player hit spheres (%d hits, %g points in %.1f s)" % (hits, score, secs))
    a.settle_until(lambda: names_on("NormalRank") == [(name_a, int(score))])
    board = names_on("NormalRank")
    check(board == [(name_a, int(score))], "the record is on the server's board under %r: %s" % (name_a, board))
    a.settle_until(lambda: len(replays()) == 1)
    check(len(replays()) == 1, "the game's replay was uploaded after its report: %s" % replays())
    verdicts = all_checked()
    check(verdicts == ["verified"], "the server played the replay back to the same score and state: %s" % verdicts)
    check([e.get("verified") for e in top("NormalRank")] == [True], "the board entry says so: %s" % top("NormalRank"))
    check(not waiting_replays("a"), "no replay waits on the device: %s" % waiting_replays("a"))

    # The server goes down during the next game (its ticket came as it started): the report
    # waits in the outbox and lands once when the game signs in after the server's restart.
    a.close()
    a = Game("a")
    check(a.wait_signed_in(), "signed in again with the kept account")
    score2 = a.play_stopping(server, hits_wanted=4, seconds=4)
    check(score2 > score, "the second game sets a new record (%g > %g)" % (score2, score))
    a.settle(120)  # the report's try fails while the server is down
    check(outbox_scores("a") == [int(score2)], "the report is queued: %s" % outbox_scores("a"))
    check(len(waiting_replays("a")) == 1, "with its replay beside it: %s" % waiting_replays("a"))
    ticket = json.load(open(os.path.join(WORK, "a", "leaderboard-outbox.json")))["reports"][0]["ticket"]
    a.close()
    server.start()
    a = Game("a")
    check(a.wait_signed_in(), "signed in after the server's restart")
    check(a.settle_until(lambda: not outbox_scores("a")), "the outbox is empty once the report landed")
    check(names_on("NormalRank") == [(name_a, int(score2))], "the queued record is on the board")
    check(a.settle_until(lambda: len(replays()) == 2 and not waiting_replays("a")),
          "its replay followed: %d on the server, %s waiting" % (len(replays()), waiting_replays("a")))
    verdict = checked(ticket)
    check(verdict == "verified", "the queued game's replay is verified too (GET /v1/replays/T): %s" % verdict)
    a.close()
    a = Game("a")  # one more sign-in sends nothing again
    check(a.wait_signed_in(), "signed in once more")
    a.settle(60)
    a.close()
    reports = server_log("/v1/scores")
    check(len(reports) == 2, "the server saw two score reports in all, one per game: %d" % len(reports))
    uploads = server_log("POST /v1/replays")
    check(len(uploads) == 2, "and two replay uploads: %d" % len(uploads))

    # Fast-forwarded: more game seconds than the clock allows since the ticket. Refused, and
    # the local record stays.
    f = Game("a", realtime=False)
    check(f.wait_signed_in(), "the fast game signs in")
    score3, hits3, secs3 = f.play(hits_wanted=8, seconds=15)
    check(score3 > score2, "the fast game beats the record (%g in %.0f game seconds)" % (score3, secs3))
    f.settle_until(lambda: len(server_log("/v1/scores")) == 3 and not outbox_scores("a"))
    refused = [l for l in server_log("/v1/scores") if " 422 " in l]
    check(len(refused) == 1, "the server refused it (422): %s" % refused)
    said = [l.strip() for l in open(os.path.join(WORK, "game.log")) if "refused a score" in l]
    check(said == ["pulsora: leaderboards %s: the server refused a score on NormalRank (implausible)" % URL],
          "as implausible: %s" % said)
    check(not outbox_scores("a"), "the refused report is not kept for another try")
    check(f.manager("recordC") == score3, "its local record is kept (%s)" % f.manager("recordC"))
    check(names_on("NormalRank") == [(name_a, int(score2))], "the board keeps the earlier score")
    f.settle(60)
    check(len(replays()) == 2 and not waiting_replays("a"), "the refused game's replay is not sent: %d" % len(replays()))
    f.close()

    # A second data folder: its own account, and both players on one board, each screen
    # showing the other's name.
    b = Game("b")
    check(b.wait_signed_in(), "a second data folder signs in")
    name_b = json.load(open(os.path.join(WORK, "b", "leaderboard-account.json")))["servers"][URL]["name"]
    check(name_b != name_a, "with an account of its own (%s)" % name_b)
    b.play(hits_wanted=1, seconds=1)
    check(b.settle_until(lambda: len(names_on("NormalRank")) == 2), "both players are on the board: %s" % names_on("NormalRank"))
    check(b.settle_until(lambda: len(replays()) == 3), "its replay was uploaded: %d" % len(replays()))
    verdicts = all_checked()
    check(verdicts == ["verified"] * 3, "every uploaded game is verified: %s" % verdicts)
    for game, data in ((b, "b"), (Game("a"), "a")):
        if data == "a":
            game.wait_signed_in()
        check(shown_names(game) == sorted([name_a, name_b]),
              "the leaderboard screen of %s shows both names: %s" % (data, shown_names(game)))
        game.close()

    # The daily challenge: each player opens today's game from the main screen and plays
    # it; the server plays both replays back on the day's seed and the day's board lists
    # both players, verified. The second daily game of a day is practice and reports nothing.
    day = utc_day()
    board = "Daily-" + day
    games = {"a": Game("a", date=day), "b": Game("b", date=day)}
    names = {"a": name_a, "b": name_b}
    for data, g in games.items():
        check(g.wait_signed_in(), "%s signs in for the daily game" % data)
        caption = g.open_daily_card()
        check(caption == "Play", "the daily card of %s offers today's ranked game: %r" % (data, caption))
    # Both players at once.
    with ThreadPoolExecutor(len(games)) as pool:
        played = dict(zip(games, pool.map(lambda g: g.play(hits_wanted=1, seconds=1, start=g.start_daily), games.values())))
    for data, g in games.items():
        score, hits, _ = played[data]
        check(g.manager("diarioRanked") and g.manager("diario") == day,
              "the game of %s was today's ranked daily game (%g points, %d hits)" % (data, score, hits))
        header = last_replay(data)
        check(header["seed"] == daily_seed(day) and header["profile"]["diario"] == day and header["mode"] == "classic",
              "its replay is a classic game on the day's seed %d: seed %s, day %s, %s"
              % (daily_seed(day), header["seed"], header["profile"].get("diario"), header["mode"]))
    delivered = settle_all(games.values(), lambda: len(attempts(board)) == 2 and None not in attempts(board)
                           and not any(waiting_replays(d) or outbox_scores(d) for d in games))
    check(delivered, "both games were reported to %s and their replays sent: %s" % (board, attempts(board)))
    verdicts = all_checked_on(board)
    check(verdicts == ["verified", "verified"], "the server verified both daily replays: %s" % verdicts)
    expected = sorted((names[d], int(played[d][0]), True) for d in games)

    def daily_board():
        return [(e["name"], e["score"], e.get("verified")) for e in top(board)]

    a, b = games["a"], games["b"]
    a.settle_until(lambda: sorted(daily_board()) == sorted(expected))
    check(sorted(daily_board()) == sorted(expected), "the day's board lists both players, verified: %s" % daily_board())

    # Player a plays again that day: practice, no ticket asked for, nothing reported or sent.
    runs_before, replays_before = len(server_log("POST /v1/runs")), len(replays())
    check(a.to_main_screen() == "MainScreen", "the end card's home button leads to the main screen")
    caption = a.open_daily_card()
    check(caption == "Practice", "the daily card now offers practice: %r" % caption)
    a.play(hits_wanted=1, seconds=1, start=a.start_daily)
    check(not a.manager("diarioRanked"), "the second daily game is practice")
    check(last_replay("a")["seed"] == daily_seed(day), "on the same spheres of the day")
    a.settle(120)
    check(len(server_log("POST /v1/runs")) == runs_before and len(attempts(board)) == 2,
          "it asked for no ticket: %s" % attempts(board))
    check(len(replays()) == replays_before and not waiting_replays("a") and not outbox_scores("a"),
          "and reported and sent nothing: %d replays" % len(replays()))
    check(sorted(daily_board()) == sorted(expected), "the day's board is unchanged: %s" % daily_board())

    # The day's board on the game's own leaderboard screen: the card's "today's board" button.
    for g in (a, b):
        g.to_main_screen()
        g.open_daily_card()
        listed = shown_names(g, lambda: g.send(cmd="tap", path="Canvas/Diario/Hoy"))
        shown = g.send(cmd="object", path="ServiceOverlay/Leaderboard/Board/Text")["object"]["text"]
        # The caption writes the day as English does: "3 Jan 2027".
        y, m, d = (int(x) for x in day.split("-"))
        written = "%d %s %d" % (d, "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()[m - 1], y)
        check(written in shown and listed == sorted([name_a, name_b]),
              "the game's screen of the day's board (%r) shows both names: %s" % (shown, listed))
        g.close()
finally:
    if server.proc and server.proc.poll() is None:
        server.stop()

if failures:
    print("work folder:", WORK)
    sys.exit(1)
shutil.rmtree(WORK, ignore_errors=True)
