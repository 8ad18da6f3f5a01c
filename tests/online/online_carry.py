#!/usr/bin/env python3
"""Carrying the progress to another device, end to end: the headless game and its command
line against a real pulsora-server.

usage: online_carry.py PULSORA PULSORA_SERVER

- A player's progress goes to the cloud as the game saves it.
- `pulsora --transfer-code` prints the account's code; `pulsora --redeem CODE` in another
  data folder takes the account and its cloud save (the same save file); the code works
  once, and a wrong one is a one-line refusal with a non-zero exit.
- The old data folder, started again, is told its account moved: the game shows it and
  plays on without signing in, and makes no account behind the player's back.
- In the game: the transfer code's panel shows a code; another
  device types it in the redeeming panel and gets the account and its progress, into the
  running game.
- A device whose save is older than the cloud's takes the cloud's as it starts.
"""
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import *  # noqa: E402,F401,F403  the server, the game and the checks

CODE = re.compile(r"^[2-9A-HJKMNP-Z]{4}-[2-9A-HJKMNP-Z]{4}$")
CARRY = dict(path="Canvas/Traspaso", behaviour="Sc_Traspaso")


def command(data, *args):
    return subprocess.run([GAME, "--data-dir", os.path.join(WORK, data), "--leaderboard", URL] + list(args),
                          capture_output=True, text=True, timeout=60)


def synced_version(data):
    path = os.path.join(WORK, data, "cloud-save.json")
    if not os.path.exists(path):
        return 0
    entry = json.load(open(path))["servers"].get(URL, {})
    return entry.get("version", 0) if not entry.get("changed", True) else 0


def save_of(data):
    with open(os.path.join(WORK, data, "playerInfo.dat"), "rb") as f:
        return f.read()


def carry(game, field):
    return game.send(cmd="get", **CARRY)["fields"][field]


def gems_saved(game, gems):
    game.send(cmd="set", path="GameManager", behaviour="Sc_GameManager", field="joyas", value=gems)
    game.send(cmd="call", path="GameManager", behaviour="Sc_GameManager", op="SaveLocal")


server = Server()
server.start()
try:
    # ---------------------------------------------------------------- the cloud copy
    a = Game("a")
    check(a.wait_signed_in(), "the first device signs in")
    gems_saved(a, 4321)
    check(a.settle_until(lambda: synced_version("a") >= 1), "its save reached the cloud as it was saved")
    a.close()

    # ---------------------------------------------------------------- the command line
    out = command("a", "--transfer-code")
    code = out.stdout.strip()
    check(out.returncode == 0 and CODE.match(code), "--transfer-code prints the account's code: %r %r"
          % (out.stdout, out.stderr))
    wrong = command("c", "--redeem", "2222-2222")
    check(wrong.returncode != 0 and len(wrong.stderr.strip().splitlines()) == 1 and "wrong" in wrong.stderr,
          "a wrong code is one clear line and a failure: %r" % wrong.stderr)
    out = command("c", "--redeem", code.lower().replace("-", " "))
    check(out.returncode == 0, "--redeem takes the account, typed in any case: %r %r" % (out.stdout, out.stderr))
    check(os.path.exists(os.path.join(WORK, "c", "playerInfo.dat")) and save_of("c") == save_of("a"),
          "and its cloud save, the first device's save file byte for byte")
    again = command("d", "--redeem", code)
    check(again.returncode != 0 and len(again.stderr.strip().splitlines()) == 1,
          "a code works once: %r" % again.stderr)
    moved = command("a", "--transfer-code")
    check(moved.returncode != 0 and "moved" in moved.stderr, "the old folder has no code to give: %r" % moved.stderr)

    # The old device is told at its next start, plays on, and makes no account by itself.
    players_before = len(server_log("POST /v1/players "))
    a = Game("a")
    told = a.settle_until(lambda: a.send(cmd="object", path="Canvas/Movida")["object"]["activeInHierarchy"])
    check(told, "the old device says its account moved")
    check(not a.boards()["initialised"], "and plays on without signing in")
    a.close()
    check(len(server_log("POST /v1/players ")) == players_before, "no account was made behind the player's back")

    # ---------------------------------------------------------------- in the game
    c = Game("c")
    check(c.wait_signed_in(), "the redeemed account signs in on its new device")
    check(c.manager("joyas") == 4321, "with the progress it brought (%s gems)" % c.manager("joyas"))
    c.send(cmd="call", op="MostrarCodigo", **CARRY)
    c.settle_until(lambda: carry(c, "codigoMostrado"))
    shown = carry(c, "codigoMostrado")
    check(CODE.match(shown or ""), "the code's panel shows a code: %r" % shown)
    label = c.send(cmd="object", path="Canvas/Codigo/Codigo")["object"]["text"]
    check(label == shown, "as its text: %r" % label)
    gems_saved(c, 777)
    check(c.settle_until(lambda: synced_version("c") >= 2), "a change on the new device reaches the cloud")
    c.close()

    # A copy of the folder from before that change (a restored backup) takes the newer cloud save.
    shutil.copytree(os.path.join(WORK, "c"), os.path.join(WORK, "e"))
    entry = json.load(open(os.path.join(WORK, "e", "cloud-save.json")))
    entry["servers"][URL]["version"] = 1
    json.dump(entry, open(os.path.join(WORK, "e", "cloud-save.json"), "w"))
    shutil.copy(os.path.join(WORK, "a", "playerInfo.dat"), os.path.join(WORK, "e", "playerInfo.dat"))
    e = Game("e")
    check(e.wait_signed_in(), "the restored folder signs in")
    check(e.settle_until(lambda: e.manager("joyas") == 777), "and takes the newer cloud save (%s gems)"
          % e.manager("joyas"))
    e.close()

    b = Game("b", lang="es")
    check(b.wait_signed_in(), "another device signs in with an account of its own")
    b.send(cmd="call", op="MostrarCanje", **CARRY)
    b.send(cmd="set", field="borrador", value=shown.lower(), **CARRY)
    b.send(cmd="call", op="Canjear", **CARRY)
    b.settle_until(lambda: b.manager("joyas") == 777, wall_seconds=20)
    said = carry(b, "mensaje")
    check(said == "Listo: tu cuenta y tu progreso están aquí.", "the redeeming panel says it is done: %r" % said)
    check(b.manager("joyas") == 777, "and the running game has the account's progress (%s gems)" % b.manager("joyas"))
    b.close()
finally:
    if server.proc and server.proc.poll() is None:
        server.stop()

finish()
