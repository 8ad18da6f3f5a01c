#!/usr/bin/env bash
# Sanitizer soak, by hand (`make soak`), not in CI: an optimised (-O1 -g) build with
# AddressSanitizer, UBSan and the leak check plays GAMES games with --autoplay, split over
# SEEDS seeds that run side by side. Any sanitizer report, or a seed that stops early, fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
GAMES=${GAMES:-100}
SEEDS=${SEEDS:-6}
BUILD=${SOAK_BUILD:-build/soak}
JOBS=${JOBS:-$(nproc)}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DPULSORA_SANITIZE=ON -DPULSORA_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target pulsora

logs=$(mktemp -d)
per=$(( (GAMES + SEEDS - 1) / SEEDS ))
echo "soak: $SEEDS seeds x $per games, logs in $logs"
start=$(date +%s)
pids=()
for seed in $(seq 1 "$SEEDS"); do
  mkdir -p "$logs/data$seed"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$BUILD/pulsora" --headless --autoplay "$per" --seed "$seed" --data-dir "$logs/data$seed" \
    >"$logs/seed$seed.out" 2>"$logs/seed$seed.err" &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  seed=$((i + 1))
  if ! wait "${pids[$i]}"; then
    echo "soak: seed $seed exited with an error"
    failed=1
  fi
  if grep -qE 'runtime error|AddressSanitizer|LeakSanitizer' "$logs/seed$seed.err"; then
    echo "soak: seed $seed has a sanitizer report:"
    grep -E -m 5 'runtime error|ERROR: (Address|Leak)Sanitizer' "$logs/seed$seed.err"
    failed=1
  fi
done
elapsed=$(( $(date +%s) - start ))
games=$(cat "$logs"/seed*.out | grep -c '^game ' || true)
echo "soak: $games games in ${elapsed} s over $SEEDS seeds ($(( games > 0 ? elapsed * SEEDS / games : 0 )) s a game per seed)"
for seed in $(seq 1 "$SEEDS"); do
  echo "  seed $seed: $(grep '^total' "$logs/seed$seed.out" || echo 'no summary')"
done
if [ "$failed" -ne 0 ] || [ "$games" -lt "$GAMES" ]; then
  echo "soak: FAILED"
  exit 1
fi
echo "soak: passed, no sanitizer report"
