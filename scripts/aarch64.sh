#!/usr/bin/env bash
# The game where phones are: builds the headless game (PULSORA_WINDOW=OFF: no SDL, which
# with its whole dependency tree is not what a replay needs) for 64-bit ARM with Debian's
# cross compiler, and plays every kept replay under user-mode emulation to the score and
# state it recorded on x86-64. Box2D is built for it from source, as for every build.
#
# The arm64 libraries come from Debian's archive through an apt of our own under
# build/cross (its own sources list, state and cache; APT::Architecture=arm64), unpacked
# with dpkg-deb into build/cross/sysroot. The host's package set and apt configuration are
# left as they are. Both the sysroot and the build are kept, so a second run is quick
# ($PULSORA_DEPS, as for scripts/box2d.sh, puts the sysroot in a cache shared by checkouts).
#   scripts/aarch64.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
cross="${PULSORA_DEPS:+$PULSORA_DEPS/cross}"
cross="${cross:-$root/build/cross}"
sysroot="$cross/sysroot"
build="$root/build/aarch64"

bash scripts/setup.sh cross

# What the headless game links beyond the compiler's own C and C++ libraries (the rest of
# their runtime, the loader included, comes in as their dependencies).
packages=(libsqlite3-dev libssl-dev libcpp-httplib-dev nlohmann-json3-dev libcli11-dev libqrencode-dev libstdc++6)
key="${packages[*]} $(sha256sum <"${BASH_SOURCE[0]}")"
if [ ! -f "$sysroot/.done" ] || [ "$(cat "$sysroot/.done")" != "$key" ]; then
  echo "aarch64: fetching arm64 packages into $sysroot"
  # shellcheck source=private-apt.sh
  source scripts/private-apt.sh
  private_apt "$cross/apt" deb arm64
  apt-get "${apt_opts[@]}" install -y -qq --download-only --no-install-recommends "${packages[@]}" >/dev/null
  rm -rf "$sysroot"
  mkdir -p "$sysroot"
  for deb in "$cross/apt/cache/archives/"*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
  echo "$key" >"$sysroot/.done"
fi

PULSORA_SYSROOT="$sysroot" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DPULSORA_WINDOW=OFF -DPULSORA_SERVER=OFF -DPULSORA_TESTS=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs" --target pulsora
readelf -h "$build/pulsora" | grep -q 'Machine:.*AArch64' || { echo "aarch64: build/aarch64/pulsora is not an arm64 program" >&2; exit 1; }

data="$(mktemp -d "${TMPDIR:-/tmp}/pulsora-aarch64.XXXXXX")"
trap 'rm -rf "$data"' EXIT
for f in tests/fixtures/replays/*.rpl; do
  echo "aarch64: $f"
  qemu-aarch64 -L "$sysroot" "$build/pulsora" --headless --replay "$f" --data-dir "$data/$(basename "$f")"
done
echo "aarch64: every kept replay played as recorded"
