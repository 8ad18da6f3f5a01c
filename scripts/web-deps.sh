#!/usr/bin/env bash
# Builds the libraries of the web build (SDL2, SDL2_ttf, SDL2_image, FreeType, SQLite,
# libqrencode) for
# WebAssembly, static, into build/web-deps/prefix. Their sources are Debian's source
# packages of the very versions the desktop build links against, fetched with `apt-get
# source` through a private list kept under build/ (scripts/private-apt.sh): it is made from
# this machine's own apt sources, and the system's apt configuration is left as it is. Runs
# once; a later run with the same versions does nothing. Box2D is not among them: every
# build, the web's too, makes its own at configure time (scripts/box2d.sh).
#   scripts/web-deps.sh            prints the prefix on its last line
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$root/build/web-deps"
prefix="$work/prefix"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Source package, upstream version we expect, and the desktop's -dev package that says
# which Debian revision to fetch.
libs=(
  "libsdl2 2.26.5 libsdl2-dev"
  "libsdl2-ttf 2.20.1 libsdl2-ttf-dev"
  "libsdl2-image 2.6.3 libsdl2-image-dev"
  "freetype 2.12.1 libfreetype-dev"
  "sqlite3 3.40.1 libsqlite3-dev"
)

# --------------------------------------------------------------- tools
bash "$root/scripts/setup.sh" web

# --------------------------------------------------------------- versions
# The exact source version behind each desktop library; the web build uses the same.
declare -A version
key=""
for entry in "${libs[@]}"; do
  read -r src upstream dev <<<"$entry"
  v="$(dpkg-query -W -f='${source:Version}' "$dev")"
  s="$(dpkg-query -W -f='${source:Package}' "$dev")"
  if [ "$s" != "$src" ] || [[ "$v" != "$upstream"* ]]; then
    echo "web-deps: the desktop build uses $s $v, but the web build is made for $src $upstream" >&2
    exit 1
  fi
  version[$src]="$v"
  key+="$src=$v "
done
key+="emscripten=$(dpkg-query -W -f='${Version}' emscripten)"

# libqrencode, for the transfer code's QR picture: added to a prefix on its own, kept apart
# from the others' versions so that it alone is built when it is missing. The upstream
# source of Debian's package (its .orig tarball, which apt checks against the package's
# .dsc); the package carries no patch that the library needs.
qrencode() {
  local dev=libqrencode-dev upstream=4.1.1
  local v
  v="$(dpkg-query -W -f='${source:Version}' "$dev")"
  [[ "$v" == "$upstream"* ]] || { echo "web-deps: the desktop build uses qrencode $v, not $upstream" >&2; exit 1; }
  local want="qrencode=$v emscripten=$(dpkg-query -W -f='${Version}' emscripten)"
  [ -f "$prefix/.qrencode" ] && [ "$(cat "$prefix/.qrencode")" = "$want" ] && return 0
  source "$root/scripts/private-apt.sh"
  private_apt "$work/apt" deb-src
  local fetch="$work/src/qrencode-fetch" dir="$work/src/qrencode-$v"
  rm -rf "$fetch" "$dir"
  mkdir -p "$fetch"
  (cd "$fetch" && apt-get "${apt_opts[@]}" source --download-only -qq "qrencode=$v" >/dev/null 2>&1 || true)
  local orig
  orig="$(find "$fetch" -maxdepth 1 -name "qrencode_${upstream}.orig.tar.*" | head -n 1)"
  [ -n "$orig" ] || { echo "web-deps: no source of qrencode $v could be fetched" >&2; exit 1; }
  mkdir -p "$dir"
  tar -xf "$orig" -C "$dir" --strip-components=1
  echo "web-deps: building qrencode"
  mkdir -p "$work/obj"
  emcmake cmake -S "$dir" -B "$work/obj/qrencode" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DWITH_TOOLS=NO -DWITH_TESTS=NO \
    -DCMAKE_C_FLAGS="-O2" >"$work/obj/qrencode.log" 2>&1 || { cat "$work/obj/qrencode.log" >&2; exit 1; }
  cmake --build "$work/obj/qrencode" -j "$jobs" >>"$work/obj/qrencode.log" 2>&1 ||
    { tail -50 "$work/obj/qrencode.log" >&2; exit 1; }
  cmake --install "$work/obj/qrencode" >>"$work/obj/qrencode.log" 2>&1
  echo "$want" >"$prefix/.qrencode"
}

if [ -f "$prefix/.versions" ] && [ "$(cat "$prefix/.versions")" = "$key" ]; then
  qrencode
  echo "$prefix"
  exit 0
fi

# --------------------------------------------------------------- sources
# A private apt state: the machine's own entries, as deb-src. Nothing outside build/ changes.
source "$root/scripts/private-apt.sh"
private_apt "$work/apt" deb-src
src_dir="$work/src"
for entry in "${libs[@]}"; do
  read -r src upstream dev <<<"$entry"
  debian_source "$work/apt" "$src" "${version[$src]}" "$src_dir/$src-${version[$src]}"
done

# --------------------------------------------------------------- build
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"  # emscripten's tools need acorn from there
rm -rf "$prefix" "$work/obj"
mkdir -p "$prefix" "$work/obj"
common=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_C_FLAGS="-O2" -DCMAKE_CXX_FLAGS="-O2"
)
build() {  # name source-dir cmake-options...
  local name="$1" dir="$2"
  shift 2
  echo "web-deps: building $name"
  emcmake cmake -S "$dir" -B "$work/obj/$name" "${common[@]}" "$@" >"$work/obj/$name.log" 2>&1 ||
    { cat "$work/obj/$name.log" >&2; exit 1; }
  cmake --build "$work/obj/$name" -j "$jobs" >>"$work/obj/$name.log" 2>&1 || { tail -50 "$work/obj/$name.log" >&2; exit 1; }
  cmake --install "$work/obj/$name" >>"$work/obj/$name.log" 2>&1
}
s() { echo "$src_dir/$1-${version[$1]}"; }

build sdl2 "$(s libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
build freetype "$(s freetype)" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_ZLIB=ON \
  -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON
build sdl2_ttf "$(s libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2"
build sdl2_image "$(s libsdl2-image)" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
  -DSDL2IMAGE_JPG=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2"

# SQLite: its one-file amalgamation is made with the native tools, then compiled for the web.
echo "web-deps: building sqlite3"
sq="$work/obj/sqlite3"
mkdir -p "$sq"
(cd "$sq" && "$(s sqlite3)/configure" >configure.log 2>&1 && make -j "$jobs" sqlite3.c >make.log 2>&1) ||
  { tail -30 "$sq"/*.log >&2; exit 1; }
emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 -c "$sq/sqlite3.c" -o "$sq/sqlite3.o"
emar rcs "$prefix/lib/libsqlite3.a" "$sq/sqlite3.o"
cp "$sq/sqlite3.h" "$prefix/include/"

echo "$key" >"$prefix/.versions"
qrencode
echo "$prefix"
