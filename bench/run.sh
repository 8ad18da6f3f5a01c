#!/usr/bin/env bash
# Runs every benchmark and prints one table. Each figure is a ratio against a baseline
# measured in the same run, in alternating pairs so that a loaded host weighs on both.
#   bench/run.sh [BENCH_BIN_DIR] [PULSORA_BINARY]
set -uo pipefail
bin="${1:-build/bench/bench}"
game="${2:-build/bench/pulsora}"
runs="${RUNS:-5}"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
measure="$bin/pulsora_measure"

field() { sed -n "s/.*$1=\([-0-9.]*\).*/\1/p"; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# run NAME SCRIPT [ARGS]: the game on SCRIPT in a fresh data folder; prints the measure line.
run() {
  local script="$1"; shift
  "$measure" --stdin "$script" -- "$game" --headless --script - --data-dir "$(mktemp -d -p "$work")" --seed 3 "$@"
}

rows=()
row() { rows+=("$(printf '%s\t%s\t%s\t%s\t%s' "$@")"); }

# --- frame and idle menu (software renderer, in process)
while IFS=$'\t' read -r _ name now base ratio goal rest; do
  row "$name" "$now" "$base" "$ratio" "$goal"
done < <("$bin/pulsora_frame_bench" 300 | grep '^row'; "$bin/pulsora_menu_bench" 300 | grep '^row'
         "$bin/pulsora_physics_bench" 300 | grep '^row')

# --- the server's HTTP layer under many idle and slow connections (one run: thousands of
# requests each, against the same requests on the idle server)
server="$(dirname "$game")/server/pulsora-server"
if [ -x "$bin/pulsora_http_bench" ] && [ -x "$server" ]; then
  while IFS=$'\t' read -r _ name now base ratio goal rest; do
    row "$name" "$now" "$base" "$ratio" "$goal"
  done < <("$bin/pulsora_http_bench" "$server" | grep '^row')
else
  row "HTTP under many connections" "no pulsora-server in this build" "-" "-" "< 10 ms"
fi

# --- scripts
gm='"path":"GameManager","behaviour":"Sc_GameManager"'
echo '{"cmd":"scene"}' > "$work/start.jsonl"
{
  echo "{\"cmd\":\"set\",$gm,\"field\":\"tut\",\"value\":true}"
  echo "{\"cmd\":\"set\",$gm,\"field\":\"tut2\",\"value\":true}"
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    echo "{\"cmd\":\"call\",$gm,\"op\":\"GoToGame\",\"args\":[false]}"
    echo '{"cmd":"seconds","s":20}'
  done
} > "$work/play.jsonl"
play_seconds=200
{
  echo "{\"cmd\":\"set\",$gm,\"field\":\"tut\",\"value\":true}"
  echo "{\"cmd\":\"set\",$gm,\"field\":\"tut2\",\"value\":true}"
  echo "{\"cmd\":\"call\",$gm,\"op\":\"GoToGame\",\"args\":[false]}"
  echo '{"cmd":"seconds","s":12}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$work/game.png\"}"
} > "$work/gameshot.jsonl"
{
  echo '{"cmd":"frames","n":40}'
  echo "{\"cmd\":\"screenshot\",\"path\":\"$work/menu.png\"}"
} > "$work/menushot.jsonl"

start=() bare=() sim=() bot=() memmenu=() memgame=()
for ((i = 0; i < runs; i++)); do
  start+=("$(run "$work/start.jsonl" | field first_line_s)")
  bare+=("$("$measure" -- "$bin/pulsora_bare_start" | field first_line_s)")
  startwall="$(run "$work/start.jsonl" | field wall_s)"
  playwall="$(run "$work/play.jsonl" | field wall_s)"
  sim+=("$(awk -v s="$play_seconds" -v a="$playwall" -v b="$startwall" 'BEGIN {print s / (a - b)}')")
  out="$("$measure" -- sh -c "\"$game\" --headless --autoplay 2 --seed 3 --data-dir \"$(mktemp -d -p "$work")\" > \"$work/bot.txt\"")"
  frames="$(sed -n 's/^total.* frames \([0-9]*\).*/\1/p' "$work/bot.txt")"
  botwall="$(echo "$out" | field wall_s)"
  bot+=("$(awk -v f="$frames" -v a="$botwall" -v b="$startwall" 'BEGIN {print f / 60 / (a - b)}')")
  memmenu+=("$(run "$work/menushot.jsonl" --screen 1080x1920 | field peak_kb)")
  memgame+=("$(run "$work/gameshot.jsonl" --screen 1080x1920 | field peak_kb)")
done
m() { printf '%s\n' "$@" | median; }
s_game="$(m "${start[@]}")"; s_bare="$(m "${bare[@]}")"
row "start-up headless, exec to first frame" "$(awk -v v="$s_game" 'BEGIN {printf "%.3f s", v}')" \
    "$(awk -v v="$s_bare" 'BEGIN {printf "%.3f s bare SDL+TTF", v}')" \
    "$(awk -v a="$s_game" -v b="$s_bare" 'BEGIN {printf "%.2fx", a / b}')" "<= 1.0x"
row "headless game alone" "$(awk -v v="$(m "${sim[@]}")" 'BEGIN {printf "%.0f game s / wall s", v}')" "-" \
    "$(awk -v v="$(m "${sim[@]}")" 'BEGIN {printf "%.0fx", v}')" ">= 1000x"
row "--autoplay (bot playing)" "$(awk -v v="$(m "${bot[@]}")" 'BEGIN {printf "%.0f game s / wall s", v}')" "-" \
    "$(awk -v v="$(m "${bot[@]}")" 'BEGIN {printf "%.0fx", v}')" ">= 500x"
mm="$(m "${memmenu[@]}")"; mg="$(m "${memgame[@]}")"
row "peak memory, menu screenshot 1080x1920" "$(awk -v v="$mm" 'BEGIN {printf "%.0f MB", v / 1024}')" \
    "$(awk -v v="$mg" 'BEGIN {printf "%.0f MB in-game screenshot", v / 1024}')" \
    "$(awk -v a="$mm" -v b="$mg" 'BEGIN {printf "%.2fx", a / b}')" "<= 80 MB"

# --- windowed, where a display is at hand (Xvfb when installed): exec to the first frame
# presented (a preloaded library writes a line then), and the CPU time of the menu once its
# entrance is over, from 3 s to 9 s after exec, each against an empty window.
windowed() {
  local cpu_game=() cpu_bare=() first_game=() first_bare=()
  local shim="$bin/libpulsora_first_present.so"
  export DISPLAY
  for ((i = 0; i < runs; i++)); do
    local g b
    g="$("$measure" --from 3 --for 9 -- env SDL_VIDEODRIVER=x11 LD_PRELOAD="$shim" "$game" --data-dir "$(mktemp -d -p "$work")" --seed 3)"
    b="$("$measure" --from 3 --for 9 -- env SDL_VIDEODRIVER=x11 LD_PRELOAD="$shim" "$bin/pulsora_bare_window")"
    cpu_game+=("$(echo "$g" | field cpu_from_s)"); cpu_bare+=("$(echo "$b" | field cpu_from_s)")
    first_game+=("$(echo "$g" | field first_line_s)"); first_bare+=("$(echo "$b" | field first_line_s)")
  done
  local cg cb fg fb
  cg="$(m "${cpu_game[@]}")"; cb="$(m "${cpu_bare[@]}")"
  fg="$(m "${first_game[@]}")"; fb="$(m "${first_bare[@]}")"
  row "start-up windowed, exec to first frame presented" "$(awk -v v="$fg" 'BEGIN {printf "%.3f s", v}')" \
      "$(awk -v v="$fb" 'BEGIN {printf "%.3f s bare window", v}')" \
      "$(awk -v a="$fg" -v b="$fb" 'BEGIN {printf "%.2fx", a / b}')" "<= 0.15 s"
  row "idle main menu windowed, CPU from 3 s to 9 s" "$(awk -v v="$cg" 'BEGIN {printf "%.2f s", v}')" \
      "$(awk -v v="$cb" 'BEGIN {printf "%.2f s bare window", v}')" \
      "$(awk -v a="$cg" -v b="$cb" 'BEGIN {printf "%.2fx", a / b}')" "<= 2.0x"
}
if [ -n "${DISPLAY:-}" ]; then
  windowed
elif command -v Xvfb >/dev/null; then
  # A virtual display of our own for the windowed figures.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  DISPLAY=":$(cat "$work/display")" windowed
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
else
  row "idle main menu windowed" "no display" "-" "-" "<= 2.0x"
fi

printf '\n| figure | now | baseline | ratio | goal |\n|---|---|---|---|---|\n'
for r in "${rows[@]}"; do
  IFS=$'\t' read -r a b c d e <<< "$r"
  printf '| %s | %s | %s | %s | %s |\n' "$a" "$b" "$c" "$d" "$e"
done
