#!/usr/bin/env bash
# Builds the Box2D every build of the game links: Debian's source package of the version the
# system's libbox2d-dev has, with our floating-point flags (no fused multiply-adds, no fast
# math: a replay must play to the same score on every machine and compiler) and with its
# per-step profiling timer patched out (scripts/patches), as a static library.
#
# Built once per compiler, flags and source version into a folder of its own under
# build/deps (or $PULSORA_DEPS), which later runs find and reuse. CMake runs this at
# configure time; it can be run by hand as well.
#   scripts/box2d.sh CC CXX [--keep-timer] [CMAKE-OPTION...]
#                   prints the prefix (include/, lib/libbox2d.a) on its last line
#   --keep-timer    leaves the timer in (only the benchmark's baseline wants it)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${PULSORA_DEPS:-$root/build/deps}"
cc="$1" cxx="$2"
shift 2
patches=("$root/scripts/patches/box2d-no-step-timer.patch")
if [ "${1:-}" = "--keep-timer" ]; then
  patches=()
  shift
fi
cmake_args=("$@")
flags="-O2 -ffp-contract=off -fno-fast-math"
upstream=2.4.1  # what the patches are made for

if ! version="$(dpkg-query -W -f='${source:Version}' libbox2d-dev 2>/dev/null)" || [ -z "$version" ]; then
  echo "box2d: libbox2d-dev is not installed (scripts/setup.sh installs it): its version is the one built" >&2
  exit 1
fi
if [[ "$version" != "$upstream"-* ]]; then
  echo "box2d: the system has Box2D $version, but scripts/patches are made for $upstream" >&2
  exit 1
fi

# What the library is made of; a change to any of it is another folder.
key="$(
  echo "box2d $version"
  echo "flags $flags"
  printf 'cmake %s\n' "${cmake_args[@]}"
  for c in "$cc" "$cxx"; do "$c" --version 2>/dev/null | head -n 1; "$c" -dumpmachine; done
  for p in "${patches[@]}"; do sha256sum <"$p"; done
  sha256sum <"${BASH_SOURCE[0]}"
)"
hash="$(echo "$key" | sha256sum | cut -c1-12)"
prefix="$deps/box2d-$version-$hash"
if [ -f "$prefix/.done" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$deps"
exec 9>"$deps/.box2d.lock"
flock 9  # builds configured at the same time share one fetch and one build
if [ -f "$prefix/.done" ]; then
  echo "$prefix"
  exit 0
fi

src="$deps/src/box2d-$version"
if [ ! -d "$src" ]; then
  echo "box2d: fetching Debian's source of box2d $version" >&2
  # shellcheck source=private-apt.sh
  source "$root/scripts/private-apt.sh"
  private_apt "$deps/apt-src" deb-src >&2
  debian_source "$deps/apt-src" box2d "$version" "$src" >&2
fi

echo "box2d: building $prefix" >&2
work="$prefix.work"
rm -rf "$work" "$prefix"
mkdir -p "$work"
cp -a "$src" "$work/src"
for p in "${patches[@]}"; do patch -s -d "$work/src" -p1 <"$p" >&2; done
log="$work/build.log"
{
  cmake -S "$work/src" -B "$work/obj" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF -DBOX2D_BUILD_UNIT_TESTS=OFF \
    -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF "${cmake_args[@]}" &&
    cmake --build "$work/obj" -j "${JOBS:-4}" &&
    cmake --install "$work/obj"
} >"$log" 2>&1 || { tail -n 40 "$log" >&2; exit 1; }

# The patch must have taken: with it, nothing in the library asks for the time.
if [ ${#patches[@]} -gt 0 ]; then
  nm="$(dirname "$(command -v "$cxx")")/$("$cxx" -dumpmachine)-nm"
  [ -x "$nm" ] || nm=nm
  if "$nm" -A "$prefix/lib/libbox2d.a" 2>/dev/null | grep -E ' U (gettimeofday|clock_gettime|__clock_gettime|time)$' >&2; then
    echo "box2d: the built library still reads the clock" >&2
    exit 1
  fi
fi
rm -rf "$work"
echo "$key" >"$prefix/.done"
echo "$prefix"
