#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL server: a fresh cluster in a temporary
# folder (owned by the postgres user when run as root), listening on a free port of
# 127.0.0.1 only, stopped and removed when the command ends, whatever its outcome.
# The command finds the server in PULSORA_TEST_PG (postgresql://postgres@127.0.0.1:PORT/postgres).
#
#   scripts/with-postgres.sh ctest --output-on-failure
set -euo pipefail

bin="${PG_BIN:-}"
if [[ -z "$bin" ]]; then
  bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
fi
[[ -x "$bin/initdb" ]] || { echo "with-postgres: no PostgreSQL server found (apt-get install postgresql)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/pulsora-pg.XXXXXX")"
as=()
if [[ "$(id -u)" -eq 0 ]]; then
  chown postgres: "$work"
  as=(runuser -u postgres --)
fi
stop() {
  "${as[@]}" "$bin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT
trap "exit 143" TERM INT HUP

"${as[@]}" "$bin/initdb" -D "$work/data" -U postgres --auth=trust -E UTF8 --no-locale >"$work/initdb.log" 2>&1 ||
  { cat "$work/initdb.log" >&2; exit 1; }

# A port nobody answers on; a race with another program only costs one more try below.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
}
started=0
for _ in 1 2 3 4 5; do
  port="$(free_port)"
  if "${as[@]}" "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 30 start \
       -o "-p $port -k $work -c listen_addresses=127.0.0.1 -c max_connections=1000 -c fsync=on" >/dev/null; then
    started=1
    break
  fi
done
[[ "$started" == 1 ]] || { cat "$work/server.log" >&2; exit 1; }
echo "with-postgres: PostgreSQL on 127.0.0.1:$port"

export PULSORA_TEST_PG="postgresql://postgres@127.0.0.1:$port/postgres"
status=0
"$@" || status=$?
exit "$status"
