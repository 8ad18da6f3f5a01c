# Pulsora. `make run` sets everything up and plays; `make test` sets everything up and runs
# every test (Release, then AddressSanitizer + UBSan, then the kept replays on a clang build
# and on a 64-bit ARM build under emulation, then a bounded fuzz run, then the web build).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build/release
ASAN_BUILD ?= build/asan
CLANG_BUILD ?= build/clang
FUZZ_SECONDS ?= 60

.PHONY: setup setup-web build run test test-release test-asan test-clang test-aarch64 fuzz bench soak clean web web-serve test-web

setup:
	@bash scripts/setup.sh

setup-web:
	@bash scripts/setup.sh web

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/pulsora $(ARGS)

test: test-release test-asan test-clang test-aarch64 fuzz test-web

# The server's tests run on SQLite and on a throw-away PostgreSQL that the script starts.
test-release: build
	cd $(BUILD) && $(CURDIR)/scripts/with-postgres.sh ctest --output-on-failure -j $(JOBS)

test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPULSORA_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(CURDIR)/scripts/with-postgres.sh ctest --output-on-failure -j $(JOBS)

# The game built by the other compiler plays the kept replays (recorded by a GCC build) to
# the same score and state.
test-clang: setup
	cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_C_COMPILER=clang -DPULSORA_TESTS=OFF
	cmake --build $(CLANG_BUILD) -j $(JOBS) --target pulsora
	for f in tests/fixtures/replays/*.rpl; do SDL_VIDEODRIVER=dummy ./$(CLANG_BUILD)/pulsora --headless --replay $$f || exit 1; done

# Where phones are: the headless game built for arm64 (Debian's cross compiler, a private
# sysroot under build/cross) plays the kept replays under qemu-aarch64 to the same score and state.
test-aarch64: setup
	JOBS=$(JOBS) bash scripts/aarch64.sh

fuzz: setup
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash .ci/fuzz.sh

# By hand, not in CI: an optimised sanitizer build plays 100 games over several seeds at once.
soak: setup
	bash scripts/soak.sh

bench: setup
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPULSORA_BENCH=ON -DPULSORA_TESTS=OFF
	cmake --build build/bench -j $(JOBS)
	bash bench/run.sh build/bench/bench build/bench/pulsora

clean:
	rm -rf build

# The web build: build/web/ is the page (see README, "Play in a browser or on a phone").
WEB_BUILD ?= build/web-obj
WEB_PORT ?= 8080
web: setup-web
	NODE_PATH=/usr/share/nodejs JOBS=$(JOBS) bash scripts/web-deps.sh
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPULSORA_TESTS=OFF
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)

web-serve: web
	python3 scripts/web-serve.py build/web $(WEB_PORT) 0.0.0.0

# The browser test also serves the page from the desktop build's pulsora-server.
test-web: web build
	PULSORA_SERVER=$(abspath $(BUILD))/server/pulsora-server bash tests/web/run.sh
