#!/usr/bin/env python3
"""Several machines on one: haproxy in front of two pulsora-server instances on one
PostgreSQL and one Redis, and a `pulsora-server verify` process that checks the replays
(with the stand-in game of server/testing/FakeGame.cpp). Every process is started and
stopped here, on free ports of 127.0.0.1.

Arguments: PULSORA_SERVER FAKE_GAME. PostgreSQL comes from PULSORA_TEST_PG; without it
the test runs itself again under scripts/with-postgres.sh.
"""
import base64
import concurrent.futures
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
if not os.environ.get("PULSORA_TEST_PG"):
    script = os.path.join(HERE, "..", "..", "scripts", "with-postgres.sh")
    os.execv("/bin/bash", ["bash", script, sys.executable] + sys.argv)

SERVER, GAME = sys.argv[1], sys.argv[2]
for tool in ("haproxy", "redis-server", "psql"):
    if not shutil.which(tool):
        print("skipped: %s is not installed (scripts/setup.sh installs it)" % tool)
        sys.exit(77)

WORK = tempfile.mkdtemp(prefix="pulsora-deploy-")
KEY = secrets.token_hex(32)
# The rank index is filled again within a keeper's round (5 s) and a rebuild; docs/server.md.
CATCH_UP_SECONDS = 15
failures = []
procs = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def url(port):
    return urllib.parse.urlunsplit(("http", "127.0.0.1:%d" % port, "", "", ""))


def psql(database_url, sql):
    out = subprocess.run(["psql", database_url, "-v", "ON_ERROR_STOP=1", "-tAc", sql],
                         check=True, capture_output=True, text=True)
    return out.stdout.strip()


ADMIN = os.environ["PULSORA_TEST_PG"]
DBNAME = "pulsora_deploy_%d" % os.getpid()
psql(ADMIN, "CREATE DATABASE " + DBNAME)
DB = ADMIN[:ADMIN.rfind("/") + 1] + DBNAME


def start(args, log, wait_line=True):
    env = dict(os.environ, PULSORA_SERVER_KEY=KEY)
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=open(os.path.join(WORK, log), "a"),
                         env=env, text=True)
    procs.append(p)
    if wait_line:
        line = p.stdout.readline()
        if not line:
            raise SystemExit("%s did not start (see %s)" % (args[1], log))
        p.first_line = line
    return p


def stop(p, sig=signal.SIGTERM):
    if p.poll() is None:
        p.send_signal(sig)
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


class Redis:
    def __init__(self):
        self.port = free_port()
        self.start()

    def start(self):
        self.proc = subprocess.Popen(
            ["redis-server", "--port", str(self.port), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
             "--dir", WORK, "--loglevel", "warning"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(self.proc)
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.2).close()
                return
            except OSError:
                time.sleep(0.02)
        raise SystemExit("redis-server did not start")


REDIS = Redis()
RANKS = "redis://127.0.0.1:%d" % REDIS.port


class Instance:
    def __init__(self, name, port=0):
        self.name = name
        self.port = port
        self.start()

    def start(self):
        # A tenfold rate scale: every player of the test comes from one address.
        p = start([SERVER, "serve", "--port", str(self.port), "--db", DB, "--ranks", RANKS, "--verify-workers", "0",
                   "--trust-proxy", "--rate-scale", "10"], self.name + ".log")
        self.port = int(p.first_line.split("127.0.0.1:")[1].split()[0])
        self.proc = p


def call(port, method, path, body=None, token=None, tries=1):
    data = json.dumps(body).encode() if body is not None else None
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    for attempt in range(tries):
        req = urllib.request.Request(url(port) + path, data=data, method=method, headers=headers)
        try:
            with urllib.request.urlopen(req, timeout=10) as r:
                return r.status, parsed(r.read())
        except urllib.error.HTTPError as e:
            if e.code in (502, 503) and attempt + 1 < tries:
                time.sleep(0.2)
                continue
            return e.code, parsed(e.read())
        except OSError:
            if attempt + 1 == tries:
                return 0, None
            time.sleep(0.2)


def parsed(body):
    """The JSON of an answer; None for an empty one or a page that is not ours (haproxy's own
    502 page while an instance is down)."""
    try:
        return json.loads(body or b"null")
    except ValueError:
        return None


class Player:
    def __init__(self, port, name):
        self.secret = secrets.token_hex(32)
        status, body = call(port, "POST", "/v1/players", {"secret": self.secret, "name": name}, tries=20)
        assert status == 201, (status, body)
        self.id = body["player"]
        status, body = call(port, "POST", "/v1/sessions", {"player": self.id, "secret": self.secret}, tries=20)
        assert status == 200, (status, body)
        self.token = body["token"]

    def ticket(self, port):
        return call(port, "POST", "/v1/runs", {"board": "NormalRank"}, self.token)

    def play(self, port, score, acknowledged):
        """A game: its ticket, its report, its replay; what came back 200/201/202 is noted."""
        status, t = self.ticket(port)
        if status != 201:
            return
        report = {"ticket": t["ticket"], "score": score, "seconds": 1, "hits": 1}
        status, _ = call(port, "POST", "/v1/scores", report, self.token)
        if status != 200:
            return
        # The record knows a ticket by its run id.
        acknowledged["reports"].append((t["run"], score))
        replay = "score=%d\nrun=%s\nseed=%d\nplayed=1\nhits=1\nlength=60\n" % (score, t["run"], t["seed"])
        body = {"ticket": t["ticket"], "replay": base64.urlsafe_b64encode(replay.encode()).decode()}
        status, _ = call(port, "POST", "/v1/replays", body, self.token)
        if status in (200, 202):
            acknowledged["replays"].append(t["run"])


def record_rank(player_id):
    """The rank a COUNT over the record gives, or None without an entry."""
    mine = psql(DB, "SELECT score FROM scores WHERE board = 'NormalRank' AND player = %d" % player_id)
    if not mine:
        return None
    return 1 + int(psql(DB, "SELECT COUNT(*) FROM scores WHERE board = 'NormalRank' AND score > %s" % mine))


def ranks_through(port, players):
    out = {}
    for p in players:
        status, body = call(port, "GET", "/v1/boards/NormalRank/me", token=p.token)
        out[p.id] = body["rank"] if status == 200 else None
    return out


def wait_until(condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


def haproxy_config(port, backends):
    servers = "".join("  server %s 127.0.0.1:%d check inter 200ms fall 2 rise 1\n" % (i.name, i.port)
                      for i in backends)
    return ("global\n  maxconn 512\n"
            "defaults\n  mode http\n  timeout connect 2s\n  timeout client 15s\n  timeout server 15s\n"
            "  retries 3\n  option redispatch\n  option forwardfor\n"
            "frontend front\n  bind 127.0.0.1:%d\n  default_backend servers\n"
            "backend servers\n  balance roundrobin\n  option httpchk GET /health\n%s" % (port, servers))


try:
    a, b = Instance("a"), Instance("b")
    verifier = start([SERVER, "verify", "--db", DB, "--ranks", RANKS, "--verifier", GAME, "--verify-workers", "2"],
                     "verify.log")
    lb_port = free_port()
    cfg = os.path.join(WORK, "haproxy.cfg")
    with open(cfg, "w") as f:
        f.write(haproxy_config(lb_port, [a, b]))
    lb = subprocess.Popen(["haproxy", "-db", "-f", cfg], stdout=subprocess.DEVNULL,
                          stderr=open(os.path.join(WORK, "haproxy.log"), "w"))
    procs.append(lb)
    check(wait_until(lambda: call(lb_port, "GET", "/health")[0] == 200, 10), "haproxy answers for the instances")

    acknowledged = {"reports": [], "replays": []}
    players = [Player(lb_port, "Player %d" % i) for i in range(8)]
    # A game of a second with one hit is believable up to 100 points.
    for i, p in enumerate(players):
        p.play(lb_port, 10 * (i + 1), acknowledged)

    def all_verified():
        return all(psql(DB, "SELECT status FROM replays WHERE ticket = '%s'" % t) == "verified"
                   for t in acknowledged["replays"])

    check(len(acknowledged["replays"]) == len(players), "every replay is taken for checking through either instance")
    check(wait_until(all_verified, 20), "the verifier process checks the replays the instances queued")
    expected = {p.id: record_rank(p.id) for p in players}
    check(wait_until(lambda: ranks_through(a.port, players) == expected == ranks_through(b.port, players), 10),
          "a player's rank is the record's COUNT through either instance")

    # One ticket reported through both instances at once, with two scores: one is kept.
    rival = Player(lb_port, "Rival")
    status, t = rival.ticket(a.port)
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        answers = list(pool.map(lambda args: call(args[0], "POST", "/v1/scores",
                                                  {"ticket": t["ticket"], "score": args[1], "seconds": 1, "hits": 1},
                                                  rival.token),
                                [(a.port, 30), (b.port, 50)]))
    kept = psql(DB, "SELECT score FROM runs WHERE ticket = '%s'" % t["run"]).split()
    statuses = sorted(s for s, _ in answers)
    check(statuses == [200, 422] and len(kept) == 1, "a ticket carries one score reported through both (%s, kept %s)"
          % (statuses, kept))

    # One account's tickets asked alternately of both instances: one limit (a burst of 300,
    # regained at 300 a minute at this scale), not one per instance (which would grant 600).
    # A slow build regains some while it asks: what the asking took is allowed for.
    spender = Player(lb_port, "Spender")
    began = time.monotonic()
    granted = sum(spender.ticket((a if i % 2 else b).port)[0] == 201 for i in range(700))
    regained = int(300 / 60 * (time.monotonic() - began)) + 2
    check(300 <= granted <= 300 + regained,
          "a rate limit is shared by the instances (%d of 700 tickets granted, at most %d)" % (granted, 300 + regained))

    # Players keep playing through haproxy while one instance is killed and Redis restarts
    # empty; then the instance comes back.
    stop_playing = threading.Event()

    def keep_playing(p):
        n = 0
        while not stop_playing.is_set():
            n += 1
            p.play(lb_port, 1 + n % 100, acknowledged)
            time.sleep(0.05)

    crowd = players[:4]
    threads = [threading.Thread(target=keep_playing, args=(p,)) for p in crowd]
    for th in threads:
        th.start()
    time.sleep(1)
    stop(a.proc, signal.SIGKILL)
    time.sleep(1)
    stop(REDIS.proc)
    REDIS.start()
    time.sleep(1)
    a.start()
    time.sleep(1.5)
    stop_playing.set()
    for th in threads:
        th.join()

    lost = [t for t, s in acknowledged["reports"]
            if psql(DB, "SELECT score FROM runs WHERE ticket = '%s'" % t) != str(s)]
    check(not lost and len(acknowledged["reports"]) > len(players) + 20,
          "nothing acknowledged is lost (%d reports, %d lost)" % (len(acknowledged["reports"]), len(lost)))
    missing = [t for t in acknowledged["replays"] if not psql(DB, "SELECT 1 FROM replays WHERE ticket = '%s'" % t)]
    check(not missing, "every acknowledged replay is kept (%d missing)" % len(missing))
    check(wait_until(all_verified, 20), "every acknowledged replay is checked")
    started = time.time()
    right = wait_until(lambda: ranks_through(a.port, players) == {p.id: record_rank(p.id) for p in players}
                       == ranks_through(b.port, players), CATCH_UP_SECONDS)
    check(right, "ranks are the record's COUNT again after the restarts, through both instances (%.1f s)"
          % (time.time() - started))
    built = subprocess.run(["redis-cli", "-p", str(REDIS.port), "EXISTS", "pulsora:built"], capture_output=True,
                           text=True).stdout.strip() if shutil.which("redis-cli") else "1"
    check(built == "1", "the emptied Redis holds a complete index again")
    stop(verifier)
    check(verifier.returncode == 0, "the verifier stops cleanly on SIGTERM")
finally:
    for p in reversed(procs):
        stop(p)
    try:
        psql(ADMIN, "DROP DATABASE IF EXISTS %s WITH (FORCE)" % DBNAME)
    except subprocess.CalledProcessError:
        pass
    if failures:
        print("logs kept in", WORK)
    else:
        shutil.rmtree(WORK, ignore_errors=True)

if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("all checks passed")
