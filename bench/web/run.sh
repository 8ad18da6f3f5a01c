#!/usr/bin/env bash
# The web build's frame rate beside the desktop software renderer's, in one run (screenshots
# of the measured game go to build/web-bench/):
#   bench/web/run.sh        (after make web and make bench)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bench="${BENCH_BIN:-$root/build/bench/bench/pulsora_frame_bench}"
# Its rows: "row<TAB>frame 540x960 (software)<TAB>4.2 ms<TAB>…"; the milliseconds of our renderer.
# Only the figure is wanted here: the bench fails when it misses its own target.
desktop="$( { SDL_VIDEODRIVER=dummy "$bench" || true; } | awk -F'\t' '$1 == "row" && $2 ~ /^frame 540x960/ { split($3, t, " "); print t[1] }')"
[ -n "$desktop" ] || { echo "no desktop figure from $bench" >&2; exit 1; }
(cd "$root/tests/web" && { [ -d node_modules/playwright-core ] || PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund; })
node "$root/bench/web/fps.mjs" "$root/build/web" "$desktop" "$root/build/web-bench"
for f in pulsora.wasm pulsora.js pulsora.data; do
  printf '%-13s %8d bytes, %8d gzipped\n' "$f" "$(stat -c%s "$root/build/web/$f")" "$(gzip -9c "$root/build/web/$f" | wc -c)"
done
echo "download gzipped: $(cat "$root"/build/web/pulsora.{wasm,js,data} | gzip -9c | wc -c) bytes"
