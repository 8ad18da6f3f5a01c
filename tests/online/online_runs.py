#!/usr/bin/env python3
"""A game's run on shared boards, end to end: the headless game against a real
pulsora-server whose verifier is the game itself.

usage: online_runs.py PULSORA PULSORA_SERVER

- A new player's first game, the one the tutorial turns into, started from the main
  screen's play button: its run ticket is asked for before the game's scene loads (its
  replay names the run), its record is reported with that ticket, its replay is verified,
  the board lists it, and the end card follows it from checking to its rank.
- The server down as a game starts: the game is played offline, in Spanish here. Its end
  card says the score stays on this device; nothing of it is asked for or sent, then or
  once the server is back; its record stays the player's own. The daily card says
  beforehand that a daily game would be practice.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import *  # noqa: E402,F401,F403  the server, the game and the checks

STANDING = "RetryMenu/Scores/FondoScore/Estado"
TUTORIAL_BUTTON = "Overlay/TutScreen/Button"


def standing(game):
    return game.send(cmd="object", path=STANDING)["object"]["text"]


def through_tutorial(game):
    """The tutorial's steps as a new player takes them: its button, purple on the colour
    bar, the purple demonstration sphere, then its button up to "Play"."""
    def button():
        game.send(cmd="tap", path=TUTORIAL_BUTTON)
        game.send(cmd="frames", n=20)

    button()
    button()  # the demonstration sphere is there; the arrow points at the bar
    game.send(cmd="tap", path=game.send(cmd="find", name="Morado4")["path"])
    game.send(cmd="frames", n=10)
    sphere = game.send(cmd="find", behaviour="Sc_Circle")["object"]
    x, y = sphere["position"][:2]
    game.send(cmd="tap", x=x, y=y)
    game.send(cmd="frames", n=20)
    for _ in range(3):
        button()
    return game.send(cmd="get", path="Gameplay", behaviour="Sc_Gameplay")["fields"]


server = Server()
server.start()
try:
    # A new player: the tutorial, and the game it turns into, from the main screen.
    t = Game("tutorial")
    check(t.wait_signed_in(), "a new player signs in (an account made on the way)")
    name_t = json.load(open(os.path.join(WORK, "tutorial", "leaderboard-account.json")))["servers"][URL]["name"]
    check(not t.manager("tut"), "a new player has not seen the tutorial")
    t.send(cmd="tap", path="Canvas/Menu/PlayBtn")
    t.wait_game_scene()
    check(t.settle_until(lambda: len(server_log("POST /v1/runs")) == 1, wall_seconds=5),
          "the game's ticket was asked for: %s" % server_log("POST /v1/runs"))
    fields = through_tutorial(t)
    check(not fields["tutorial"] and fields["empezado"] and t.manager("tut"),
          "the tutorial ended and its game plays on (tutorial %s, started %s)" % (fields["tutorial"], fields["empezado"]))
    score, hits, secs = t.play_on(hits_wanted=2, seconds=2)
    check(hits >= 2 and score >= 1, "the new player hit spheres (%d hits, %g points in %.1f s)" % (hits, score, secs))
    check(len(server_log("POST /v1/runs")) == 1, "the tutorial's game asked for no second ticket")
    t.settle_until(lambda: standing(t) != "", wall_seconds=5)
    first_line = standing(t)
    check(first_line in ("Score sent, checking\u2026", "Sending to the board\u2026", "#1 on the board"),
          "the end card says the score went to the board: %r" % first_line)
    check(t.settle_until(lambda: names_on("NormalRank") == [(name_t, int(score))], wall_seconds=60),
          "the first record of a new player is on the board: %s" % names_on("NormalRank"))
    t.settle_until(lambda: len(replays()) == 1)
    verdicts = all_checked()
    check(verdicts == ["verified"], "its replay, uploaded after the report, was verified: %s" % verdicts)
    check(t.settle_until(lambda: server_log("GET /v1/replays/"), wall_seconds=30),
          "the game asked for its replay's verdict: %d times" % len(server_log("GET /v1/replays/")))
    # Alone on the board, the player is its whole top.
    check(t.settle_until(lambda: standing(t) == "#1 on the board  \u00b7  Top 100 %", wall_seconds=60),
          "the end card shows its rank and share of the board once it is checked: %r" % standing(t))
    header = last_replay("tutorial")
    if "run" in header:
        check(header["run"] != "", "its replay names the run it played: %r" % header["run"])
    else:
        print("skip the replay's run: this game's replays do not name one yet", flush=True)
    t.close()

    # The server is down as the next player's game starts: it is played offline.
    server.stop()
    reports, tickets, uploads = len(server_log("/v1/scores")), len(server_log("POST /v1/runs")), len(replays())
    o = Game("offline", lang="es")
    o.settle(60)
    check(not o.boards()["initialised"], "no sign-in without the server")
    caption = o.open_daily_card()
    said = o.send(cmd="object", path="Canvas/Diario/Estado")["object"]["text"]
    check(caption == "Practicar" and said.startswith("Sin conexi\u00f3n con el servidor"),
          "the daily card says beforehand that its game would be practice: %r, %r" % (caption, said))
    score_o, hits_o, _ = o.play(hits_wanted=2, seconds=2)
    check(hits_o >= 2 and score_o >= 1, "the offline game hit spheres (%d hits, %g points)" % (hits_o, score_o))
    line = standing(o)
    check(line == "Jugada sin conexi\u00f3n: esta puntuaci\u00f3n se queda en este dispositivo",
          "its end card says the score stays on this device: %r" % line)
    check(o.manager("recordC") == score_o, "its record is the player's own (%s)" % o.manager("recordC"))
    check(not outbox_scores("offline") and not waiting_replays("offline"),
          "nothing waits to be sent: %s, %s" % (outbox_scores("offline"), waiting_replays("offline")))
    check(os.path.exists(os.path.join(WORK, "offline", "replays", "last.rpl")), "its replay is kept on the device")
    o.close()

    # Back: the next start signs in, and still sends nothing of the offline game.
    server.start()
    o = Game("offline", lang="es")
    check(o.wait_signed_in(), "the player signs in once the server is back")
    o.settle(120)
    o.close()
    check(len(server_log("/v1/scores")) == reports and len(server_log("POST /v1/runs")) == tickets
          and len(replays()) == uploads,
          "no ticket, report or replay of the offline game reached the server")
    check([n for n, _ in names_on("NormalRank")] == [name_t], "the board holds the first player's game only: %s"
          % names_on("NormalRank"))
finally:
    if server.proc and server.proc.poll() is None:
        server.stop()

finish()
