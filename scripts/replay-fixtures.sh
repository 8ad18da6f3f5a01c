#!/usr/bin/env bash
# Records the replays that tests/fixtures/replays holds, afresh. Run it on purpose after a
# change that makes the same touches play a different game (and raise kContentVersion in
# app/Replay.h): the bot plays three games with a fixed seed, and the fixtures are those
# games: a classic game with a hazard and a booster, an expert game, and a second classic
# game that starts with a record and gems to spend.
#   scripts/replay-fixtures.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
cmake --build "$build" --target pulsora
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
SDL_VIDEODRIVER=dummy "$build/pulsora" --headless --autoplay 3 --seed 1 --data-dir "$data"
out=tests/fixtures/replays
mkdir -p "$out"
cp "$data"/replays/record-classic-000001.rpl "$out/classic.rpl"
cp "$data"/replays/record-expert-000002.rpl "$out/expert.rpl"
cp "$data"/replays/game-000003.rpl "$out/classic-second.rpl"
for f in "$out"/*.rpl; do
  SDL_VIDEODRIVER=dummy "$build/pulsora" --headless --replay "$f"
done
