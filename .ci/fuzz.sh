#!/usr/bin/env bash
# Builds the record stream fuzzer and runs it for a bounded time, seeded from
# tests/fixtures. Everything it makes lives in a temporary folder; the tree is not written.
# Exits non-zero when the build fails or the fuzzer finds a crash, leak or broken invariant;
# the temporary folder (with the crashing input) is then kept and named.
#
#   FUZZ_SECONDS  run time in seconds (default 60)
#   FUZZ_CXX      the clang++ to use (default clang++-14, else clang++)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
cxx="${FUZZ_CXX:-}"
if [[ -z "$cxx" ]]; then
  if command -v clang++-14 >/dev/null; then cxx=clang++-14; else cxx=clang++; fi
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/pulsora-fuzz.XXXXXX")"
keep=0
cleanup() { if [[ "$keep" == 0 ]]; then rm -rf "$work"; fi; }
trap cleanup EXIT

echo "fuzz: building with $cxx in $work"
"$cxx" -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" \
  "$root/fuzz/record_stream_fuzz.cpp" \
  "$root/platform/io/RecordStream.cpp" \
  "$root/manager/PlayerData.cpp" \
  -o "$work/record_stream_fuzz"

mkdir -p "$work/corpus" "$work/artifacts"
cp "$root"/tests/fixtures/* "$work/corpus/"

echo "fuzz: running for ${seconds}s"
status=0
(cd "$work" && ./record_stream_fuzz \
  -max_total_time="$seconds" \
  -dict="$root/fuzz/record_stream.dict" \
  -artifact_prefix="$work/artifacts/" \
  -print_final_stats=1 \
  "$work/corpus") || status=$?

if [[ "$status" != 0 ]]; then
  keep=1
  echo "fuzz: FAILED (exit $status); inputs kept in $work/artifacts:" >&2
  ls -l "$work/artifacts" >&2 || true
  exit "$status"
fi
echo "fuzz: no failures"
