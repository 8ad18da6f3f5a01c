#!/usr/bin/env bash
# Builds the fuzzers (the record stream reader, the WAV reader, the leaderboard server's
# request handling, the replay reader with the playback of what it accepts) and runs each
# for a bounded time, the first seeded from tests/fixtures, the second from a few small WAV
# files made here, the third from a few requests, the fourth from the kept replays.
# Everything it makes lives in a temporary folder; the tree is not written.
# Exits non-zero when a build fails or a fuzzer finds a crash, leak or broken invariant;
# the temporary folder (with the crashing input) is then kept and named.
#
#   FUZZ_SECONDS  run time in seconds of each fuzzer (default 60)
#   FUZZ_CXX      the clang++ to use (default clang++-14, else clang++)
#   FUZZ_JOBS     parallel compile jobs (default: all CPUs)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
cxx="${FUZZ_CXX:-}"
if [[ -z "$cxx" ]]; then
  if command -v clang++-14 >/dev/null; then cxx=clang++-14; else cxx=clang++; fi
fi
jobs="${FUZZ_JOBS:-$(nproc)}"

work="$(mktemp -d "${TMPDIR:-/tmp}/pulsora-fuzz.XXXXXX")"
keep=0
cleanup() { if [[ "$keep" == 0 ]]; then rm -rf "$work"; fi; }
trap cleanup EXIT

# CMake builds them from the module libraries (fuzz/CMakeLists.txt), the whole tree
# instrumented for libFuzzer with ASan and UBSan (PULSORA_FUZZ).
echo "fuzz: building with $cxx in $work"
cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="${cxx/clang++/clang}" \
  -DPULSORA_TESTS=OFF -DPULSORA_FUZZ=ON \
  >"$work/cmake.log" || { cat "$work/cmake.log" >&2; exit 1; }
cmake --build "$work/build" -j "$jobs" --target fuzzers >"$work/build.log" ||
  { tail -50 "$work/build.log" >&2; exit 1; }
for f in record_stream_fuzz wav_fuzz server_api_fuzz replay_fuzz; do cp "$work/build/fuzz/$f" "$work/$f"; done

mkdir -p "$work/corpus" "$work/wav_corpus" "$work/server_corpus" "$work/replay_corpus" "$work/artifacts" "$work/scratch"
# The save-file fixtures (the replays below them are not record streams).
find "$root/tests/fixtures" -maxdepth 1 -type f -exec cp {} "$work/corpus/" \;
# The kept replays: a classic game, another, and an expert one.
cp "$root/tests/fixtures/replays/"*.rpl "$work/replay_corpus/"
# Seeds: 16-bit mono, 8-bit stereo, 32-bit float and an empty data chunk.
fmt() { printf 'RIFF%bWAVEfmt \x10\0\0\0%b' "$1" "$2"; }
{ fmt '\x2c\0\0\0' '\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0'
  printf 'data\x08\0\0\0\xff\x7f\x01\x80\0\0\xff\x3f'; } >"$work/wav_corpus/mono16.wav"
{ fmt '\x28\0\0\0' '\x01\0\x02\0\x11\x2b\0\0\x22\x56\0\0\x02\0\x08\0'
  printf 'data\x04\0\0\0\xff\0\x80\x80'; } >"$work/wav_corpus/stereo8.wav"
{ fmt '\x2c\0\0\0' '\x03\0\x01\0\x80\xbb\0\0\0\xee\x02\0\x04\0\x20\0'
  printf 'data\x08\0\0\0\0\0\x80\x3f\0\0\0\xbf'; } >"$work/wav_corpus/float32.wav"
{ fmt '\x24\0\0\0' '\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0'
  printf 'data\0\0\0\0'; } >"$work/wav_corpus/empty.wav"

# Seeds: one request per endpoint (first byte: the endpoint, 0x80: signed in).
seed() { printf "$1" >"$work/server_corpus/$2"; }
seed '\x00{"secret":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","name":"Zoë"}' players
seed '\x01{"player":1,"secret":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}' sessions
seed '\x82{"name":"  Ana 李 "}' rename
seed '\x83{"board":"CrazyRank"}' runs
seed '\x84{"ticket":"@T","score":3,"seconds":2.5,"hits":3}' scores
seed '\x0510' top
seed '\x87' around

status=0
fuzz() {  # name, dictionary, corpus
  echo "fuzz: running $1 for ${seconds}s"
  # A played replay's game makes its folder under TMPDIR: here, kept with a crash.
  (cd "$work" && TMPDIR="$work/scratch" "./$1" \
    -max_total_time="$seconds" \
    -dict="$2" \
    -artifact_prefix="$work/artifacts/" \
    -print_final_stats=1 \
    "$3") || status=$?
}
fuzz record_stream_fuzz "$root/fuzz/record_stream.dict" "$work/corpus"
if [[ "$status" == 0 ]]; then fuzz wav_fuzz "$root/fuzz/wav.dict" "$work/wav_corpus"; fi
if [[ "$status" == 0 ]]; then fuzz server_api_fuzz "$root/fuzz/server_api.dict" "$work/server_corpus"; fi
if [[ "$status" == 0 ]]; then fuzz replay_fuzz "$root/fuzz/replay.dict" "$work/replay_corpus"; fi

if [[ "$status" != 0 ]]; then
  keep=1
  echo "fuzz: FAILED (exit $status); inputs kept in $work/artifacts:" >&2
  ls -l "$work/artifacts" >&2 || true
  exit "$status"
fi
echo "fuzz: no failures"
