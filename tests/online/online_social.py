#!/usr/bin/env python3
"""Watching, racing and sharing against a real pulsora-server, end to end.

usage: online_social.py PULSORA PULSORA_SERVER

Player a plays today's daily game well and is verified: the day's best. Player b opens
the day's board, watches a's game (the file the game downloads is the server's and plays
as recorded, to the score curve the server keeps), then plays the daily game worse: the
line under the score races a's curve second by second, the end card says where it slipped
and plays a's game from there, ranks b with the board's share above, and "Share" gives a
line whose link plays b's own verified game.
"""
import math
import os
import re
import subprocess
import sys
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import *  # noqa: E402,F401,F403  the server, the game and the checks


def get_json(path):
    with urllib.request.urlopen(URL + path, timeout=5) as r:
        return json.load(r)


def replay_file(run):
    with urllib.request.urlopen("%s/v1/replays/%s/file" % (URL, run), timeout=5) as r:
        return r.read()


def text(game, path):
    o = game.send(cmd="object", path=path)["object"]
    return o["text"] if o and o["activeInHierarchy"] else None


def shown(game, path):
    o = game.send(cmd="object", path=path)["object"]
    return bool(o and o["activeInHierarchy"])


def playback(path):
    """What `pulsora --headless --replay` prints for a file: its lines."""
    return subprocess.run([GAME, "--headless", "--replay", path], capture_output=True, text=True).stdout.splitlines()


server = Server()
server.start()
try:
    day = utc_day(margin=300)
    board = "Daily-" + day
    a = Game("a", date=day)
    check(a.wait_signed_in(), "a signs in")
    a.open_daily_card()
    a_score = a.play(hits_wanted=6, seconds=8, start=a.start_daily)[0]
    a.settle_until(lambda: len(replays()) == 1, wall_seconds=30)
    check(all_checked() == ["verified"], "a's daily game is verified: %s" % replays())
    a.close()
    top_entries = get_json("/v1/boards/%s/top?n=10" % board)["entries"]
    a_run = top_entries[0].get("replay", "") if top_entries else ""
    check(bool(re.fullmatch(r"[0-9a-f]{32}", a_run)), "a's entry names its verified game: %r" % a_run)
    best = get_json("/v1/boards/%s/best" % board)
    check(best["replay"] == a_run and best["score"] == a_score and best["curve"][0] == 0
          and best["curve"][-1] == a_score, "the day's best is a's game, with its curve: %s" % best)

    # Watch the best: b opens the day's board and plays a's game from it.
    b = Game("b", date=day)
    check(b.wait_signed_in(), "b signs in")
    b.send(cmd="call", path="GameManager", behaviour="Sc_GameManager", op="ShowBoard", args=[board])
    watch = "ServiceOverlay/Leaderboard/Row0/Watch"
    check(b.settle_until(lambda: shown(b, watch), wall_seconds=10), "the board offers a's game to watch")
    b.send(cmd="tap", path=watch)
    watched = os.path.join(WORK, "b", "replays", "watched.rpl")
    check(b.settle_until(lambda: os.path.exists(watched), wall_seconds=10), "the game downloads it")
    check(open(watched, "rb").read() == replay_file(a_run), "the file is the server's, byte for byte")
    lines = playback(watched)
    check(len(lines) == 3 and lines[2] == "as recorded" and lines[1] == "curve " + " ".join(map(str, best["curve"])),
          "it plays as recorded, to the curve the server keeps: %s" % [l[:60] for l in lines])
    b.send(cmd="call", path="ServiceOverlay", behaviour="Sc_ServiceScreens", op="CloseLeaderboard")

    # Race the day: the line under the score follows a's curve at b's played second.
    for field in ("tut", "tut2"):
        b.send(cmd="set", path="GameManager", behaviour="Sc_GameManager", field=field, value=True)
    b.open_daily_card()
    b.start_daily()
    b.wait_game_scene()
    race = dict(path="HUD/Carrera", behaviour="Sc_Carrera")
    check(b.settle_until(lambda: b.send(cmd="get", **race)["fields"]["mejor"] == best["curve"], wall_seconds=10),
          "the game has the day's best curve")
    b.send(cmd="frames", n=200)
    g = b.send(cmd="get", path="Gameplay", behaviour="Sc_Gameplay")["fields"]
    ahead = round(g["puntos"]) - best["curve"][min(int(g["segundosJugados"]), len(best["curve"]) - 1)]
    want = "+%d ahead of the day's best" % ahead if ahead >= 0 else "%d behind" % -ahead
    line = text(b, "HUD/Carrera")
    check(line == want, "at %.1f s the line says %r (%r)" % (g["segundosJugados"], line, want))
    b_score = b.play_on(hits_wanted=1, seconds=8)[0]
    check(b_score < a_score, "b ended behind a: %g < %g" % (b_score, a_score))

    # Where it slipped: from that second on b stayed behind, and just before it was not.
    fields = b.send(cmd="get", **race)["fields"]
    mine, s = fields["propia"], fields["resbalon"]
    at = lambda curve, k: curve[min(k, len(curve) - 1)]  # noqa: E731
    check(0 <= s < len(mine) and all(mine[k] < at(best["curve"], k) for k in range(s, len(mine)))
          and (s == 0 or mine[s - 1] >= at(best["curve"], s - 1)),
          "it slipped at second %d for good" % s)
    said = text(b, "RetryMenu/Slipped/Text")
    check(said == "where it slipped: %d:%02d" % (s // 60, s % 60), "the end card says so: %r" % said)
    check(b.settle_until(lambda: os.path.exists(os.path.join(WORK, "b", "replays", "last.rpl"))), "b's game is kept")
    mine_played = playback(os.path.join(WORK, "b", "replays", "last.rpl"))
    check(len(mine_played) == 3 and mine_played[1] == "curve " + " ".join(map(str, mine)),
          "the race counted b's score by second as its playback does")
    os.remove(watched)
    b.send(cmd="tap", path="RetryMenu/Slipped/Best")
    check(b.settle_until(lambda: os.path.exists(watched), wall_seconds=10)
          and open(watched, "rb").read() == replay_file(a_run), "'Best from' fetches a's game")
    check(b.settle_until(lambda: any("from second %d " % s in l for l in open(os.path.join(WORK, "game.log")))),
          "and plays it from the second it slipped")

    # Where b stands, and the share of it.
    b.settle_until(lambda: len(replays()) == 2, wall_seconds=30)
    check(all_checked() == ["verified", "verified"], "b's game is verified too: %s" % replays())
    standing = lambda: text(b, "RetryMenu/Scores/FondoScore/Estado")  # noqa: E731
    check(b.settle_until(lambda: standing() == "#2 on the board  \u00b7  Top 100 %", wall_seconds=60),
          "b's end card: %r" % standing())
    b_run = next((e.get("replay", "") for e in get_json("/v1/boards/%s/top?n=10" % board)["entries"] if e["rank"] == 2), "")
    b.send(cmd="tap", path="RetryMenu/Share")
    shared = b.send(cmd="service")["services"].get("share", {})
    link = "%s/?watch=%s" % (URL, b_run)
    check(shared.get("text", "").endswith(" " + link) and "#2" in shared["text"] and "Top 100 %" in shared["text"],
          "the shared line: %r" % shared.get("text"))
    check(text(b, "RetryMenu/Share/Text") == "Copied", "the button says it was copied")
    check(len(replay_file(b_run)) > 0, "the link's game can be watched")
    b.close()
finally:
    server.stop()
finish()
