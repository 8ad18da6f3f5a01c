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
import sqlite3
import sys
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import *  # noqa: E402,F401,F403  the server, the game and the checks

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


def settle_all(games, done, wall_seconds=15):
    """Frames of every game in turn until `done()` holds."""
    deadline = time.monotonic() + wall_seconds
    while not done() and time.monotonic() < deadline:
        for g in games:
            g.send(cmd="frames", n=6)
        time.sleep(0.02)
    return done()


def daily_seed(day):
    """The seed of a day's game, as every player's game and the server derive it."""
    z = (datetime.date.fromisoformat(day) - datetime.date(1970, 1, 1)).days + 0x9E3779B97F4A7C15
    mask = (1 << 64) - 1
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
    return (z ^ (z >> 31)) & ((1 << 62) - 1)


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
    # A classic game counts for its week too, on the week's board beside the others.
    year, week, _ = datetime.datetime.now(datetime.timezone.utc).isocalendar()
    this_week = "Week-%04d-W%02d" % (year, week)
    check(names_on(this_week) == [(name_a, int(score))], "and on this week's board, %s: %s" % (this_week,
                                                                                          names_on(this_week)))
    check(not waiting_replays("a"), "no replay waits on the device: %s" % waiting_replays("a"))

    # The server goes down during the next game (its ticket came as it started): the report
    # waits in the outbox and lands once when the game signs in after the server's restart.
    a.close()
    a = Game("a")
    check(a.wait_signed_in(), "signed in again with the kept account")
    score2 = a.play_stopping(server, hits_wanted=4, seconds=4, beat=score)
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
    # A score is on the board once the server has played its replay back.
    a.settle_until(lambda: names_on("NormalRank") == [(name_a, int(score2))], wall_seconds=60)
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
    score3, hits3, secs3 = f.play(hits_wanted=8, seconds=15, beat=score2)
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
        # Two players' games of the same spheres, touched at other moments: the server takes
        # the same touches at the same moments for a copy.
        waits = {"a": 30, "b": 90}
        games["b"].pace = 4
        played = dict(zip(games, pool.map(lambda d: games[d].play(hits_wanted=1, seconds=1, start=games[d].start_daily,
                                                                   wait=waits[d]), games)))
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

finish()
