#!/usr/bin/env bash
# Plays the web build (build/web/) in a phone-sized headless Chromium, from a plain file
# server and from pulsora-server; screenshots and figures go to build/web-test/. A game
# played there is replayed by the desktop build, build/release/pulsora (make test-web
# builds both).
set -euo pipefail
cd "$(dirname "$0")"
root="$(cd ../.. && pwd)"
bash "$root/scripts/setup.sh" web
# playwright-core only drives the system's Chromium; it downloads no browser.
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
# The leaderboard server of the desktop build serves the page for the shared boards' part.
server="${PULSORA_SERVER:-$root/build/release/server/pulsora-server}"
[ -x "$server" ] || { echo "tests/web: no $server; build the desktop first (make build)" >&2; exit 1; }
node play.mjs "$root/build/web" "$root/build/web-test" "$server"
