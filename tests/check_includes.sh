#!/usr/bin/env bash
# Fails on an #include that runs up or across the layers:
#   app > scenes > screens > gameplay > modifiers, sounds > manager, tools > platform,
# and in the platform: sdl, headless, web > engine > io; services > io; web > services.
# Third-party headers stay in the folder that wraps them: SDL in platform/sdl (and
# platform/web; the frame benchmark draws with plain SDL too), Box2D in platform/engine,
# SQLite in platform/services (and server/), emscripten's in platform/web.
# Tests (*_test.cpp and the test fixtures beside them) may also build scenes, drive the
# headless backend and use tests/support; a game test may include any game folder, never app/.
#   tests/check_includes.sh [SOURCE_DIR]
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2

platform_low="platform/io"
engine="platform/engine $platform_low"
game_base="manager platform/services $engine"
game_all="scenes scenes/content screens gameplay modifiers sounds manager tools"

# The folders a source file in folder $1 may include from.
allowed() {
  case "$1" in
    platform/io) echo "$platform_low" ;;
    platform/engine) echo "$engine" ;;
    platform/services) echo "platform/services $platform_low" ;;
    platform/headless | platform/sdl) echo "$1 $engine" ;;
    platform/web) echo "platform/web platform/sdl platform/services $engine" ;;
    server) echo "server $platform_low" ;;
    manager) echo "$game_base" ;;
    tools) echo "tools $engine" ;;
    sounds | modifiers) echo "$1 $game_base" ;;
    gameplay) echo "gameplay modifiers $game_base" ;;
    screens) echo "screens gameplay modifiers $game_base" ;;
    scenes/content) echo "scenes/content manager $engine" ;;  # the pictures wear the colour table
    scenes) echo "scenes scenes/content screens gameplay modifiers sounds tools $game_base" ;;
    app | app/* | bench | bench/* | fuzz) echo "*" ;;
    tests/support) echo "tests/support" ;;
    *) echo "" ;;
  esac
}

# Where a third-party header may be included: the wrapping folder's name as a pattern.
third_party() {
  case "$1" in
    SDL*.h | SDL2/*) echo "platform/sdl platform/web bench" ;;
    box2d/*) echo "platform/engine" ;;
    sqlite3.h) echo "platform/services server" ;;
    emscripten*) echo "platform/web" ;;
    *) echo "*" ;;
  esac
}

is_test() { [[ "$1" == *_test.cpp || "${1##*/}" == *Test*.h ]]; }

bad=0
report() {
  echo "$1:$2: $3" >&2
  bad=$((bad + 1))
}

while IFS= read -r file; do
  dir="${file%/*}"
  rules="$(allowed "$dir")"
  if is_test "$file"; then
    case "$dir" in
      platform/*) rules="platform/io platform/engine platform/services platform/headless platform/sdl platform/web tests/support" ;;
      server) rules="server platform/io tests/support" ;;
      app | app/* | bench | bench/* | fuzz) ;;
      *) rules="$game_all platform/services platform/headless $engine tests/support" ;;
    esac
  fi
  [[ -z "$rules" ]] && continue
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+) ]] || continue
    kind="${BASH_REMATCH[1]}"
    target="${BASH_REMATCH[2]}"
    if [[ "$kind" == "<" ]]; then
      where="$(third_party "$target")"
      [[ "$where" == "*" ]] && continue
      ok=0
      for w in $where; do [[ "$dir" == "$w" ]] && ok=1; done
      ((ok)) || report "$file" "$n" "<$target> belongs to $where only"
      continue
    fi
    [[ "$rules" == "*" ]] && continue
    tdir="${target%/*}"
    [[ "$tdir" == "$target" ]] && continue  # a header beside the file
    ok=0
    for r in $rules; do [[ "$tdir" == "$r" ]] && ok=1; done
    ((ok)) || report "$file" "$n" "\"$target\" is not below $dir"
  done <"$file"
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' 2>/dev/null ||
           find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||')

if ((bad)); then
  echo "$bad include(s) run up or across the layers" >&2
  exit 1
fi
echo "includes keep to the layers"
