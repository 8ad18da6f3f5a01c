# Pulsora. `make run` sets everything up and plays; `make test` sets everything up and runs
# every test (Release, then AddressSanitizer + UBSan, then a bounded fuzz run).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build/release
ASAN_BUILD ?= build/asan
FUZZ_SECONDS ?= 60

.PHONY: setup build run test test-release test-asan fuzz bench soak clean

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/pulsora $(ARGS)

test: test-release test-asan fuzz

test-release: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPULSORA_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

fuzz: setup
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash .ci/fuzz.sh

# By hand, not in CI: an optimised sanitizer build plays 100 games over several seeds at once.
soak: setup
	bash scripts/soak.sh

bench: setup
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPULSORA_BENCH=ON
	cmake --build build/bench -j $(JOBS)

clean:
	rm -rf build
