#!/usr/bin/env bash
# Installs the Debian packages Pulsora needs to build, test and run, when they are missing.
#   scripts/setup.sh        the desktop game, its tests and benchmarks
#   scripts/setup.sh web    and the web build with its browser test (make web, make test-web)
#   scripts/setup.sh cross  and the 64-bit ARM build played under emulation (make test-aarch64)
set -euo pipefail

# Box2D is built from Debian's source of libbox2d-dev's version (scripts/box2d.sh; apt-get
# source needs dpkg-dev); the package itself stays for that version.
packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libbox2d-dev libsqlite3-dev nlohmann-json3-dev libgtest-dev zlib1g-dev
  libfontconfig1-dev fontconfig fonts-dejavu-core fonts-wqy-microhei
  clang libclang-rt-14-dev
  libqrencode-dev
  libcpp-httplib-dev libboost-dev libssl-dev libpq-dev libicu-dev postgresql redis-server libhiredis-dev
  libcli11-dev haproxy
  xvfb xdotool x11-apps x11-utils python3
)
# The web build: emscripten; tcl for the libraries that scripts/web-deps.sh builds from
# Debian's sources; fonttools and python3 to pack the fonts
# and icons; brotli to compress the page's files once, at build time; Debian's Chromium and
# node for the browser test (npm comes below).
web_packages=(emscripten tcl libfreetype-dev fonttools python3 brotli chromium nodejs)

# Debian's cross compiler and user-mode emulator; the arm64 libraries come from
# scripts/aarch64.sh, into a sysroot of its own.
cross_packages=(g++-aarch64-linux-gnu qemu-user)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

want=("${packages[@]}")
[ "${1:-}" = "web" ] && want+=("${web_packages[@]}")
[ "${1:-}" = "cross" ] && want+=("${cross_packages[@]}")

sudo=""
as_root() {
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please install as root: apt-get install $*" >&2; exit 1; }
    sudo="sudo"
  fi
}
updated=false
install() {
  as_root "$@"
  echo "Installing: $*"
  export DEBIAN_FRONTEND=noninteractive
  # Several builds may set up at once: wait for the package lock instead of failing.
  local lock=(-o DPkg::Lock::Timeout=600)
  $updated || $sudo apt-get "${lock[@]}" update
  updated=true
  $sudo apt-get "${lock[@]}" install -y --no-install-recommends "$@"
}

missing=()
for p in "${want[@]}"; do installed "$p" || missing+=("$p"); done
[ ${#missing[@]} -gt 0 ] && install "${missing[@]}"
# Some node packages bring their own npm; Debian's is a package of its own.
if [ "${1:-}" = "web" ] && ! command -v npm >/dev/null; then install npm; fi
exit 0
