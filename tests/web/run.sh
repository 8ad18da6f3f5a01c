#!/usr/bin/env bash
# Plays the web build (build/web/) in a phone-sized headless Chromium; screenshots and
# figures go to build/web-test/. A game played there is replayed by the desktop build,
# build/release/pulsora (make test-web builds both).
set -euo pipefail
cd "$(dirname "$0")"
root="$(cd ../.. && pwd)"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
need=()
for p in chromium nodejs npm; do installed "$p" || command -v "$p" >/dev/null || need+=("$p"); done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi
# playwright-core only drives the system's Chromium; it downloads no browser.
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
node play.mjs "$root/build/web" "$root/build/web-test" "$root"
