# Set-up and everyday commands. `make run` and `make test` work on a fresh Debian 12 machine.
PRESET ?= default
BUILD_DIR = build/$(PRESET)
JOBS ?= 2

.PHONY: run test deps build configure package ci-test asan-test tsan-test debugswitch-test demo bench fuzz fuzz-ci clean format

MAKEFLAGS += --no-print-directory

run:
	@if [ -z "$${DISPLAY:-}" ] && [ -z "$${WAYLAND_DISPLAY:-}" ]; then \
	    echo "No display is available: set DISPLAY to an X server (for example one started with Xvfb) to run Vantorel."; \
	    exit 1; \
	fi
	@$(MAKE) build
	./$(BUILD_DIR)/src/app/vantorel

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS) --timeout 300 --no-tests=error

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	cmake --build --preset $(PRESET) -j$(JOBS)

# A Debian package of the program (build/package/vantorel_*.deb).
package: deps
	@cmake --preset package >/dev/null
	cmake --build --preset package --target vantorel
	cd build/package && cpack

ci-test:
	$(MAKE) test PRESET=ci

debugswitch-test:
	$(MAKE) test PRESET=debugswitch

asan-test:
	@./scripts/install-deps.sh
	cmake --preset asan >/dev/null && cmake --build --preset asan -j$(JOBS)
	ctest --preset asan -j$(JOBS)

tsan-test:
	@./scripts/install-deps.sh
	cmake --preset tsan >/dev/null && cmake --build --preset tsan -j$(JOBS)
	ctest --preset tsan -j$(JOBS)

demo: build
	./scripts/demo.sh $(BUILD_DIR)

bench: build
	/usr/bin/python3 -B bench/run_bench.py --build $(BUILD_DIR)

# Ten minutes per fuzz target; fuzz-ci is the one-minute run of CI.
fuzz:
	./scripts/fuzz.sh 600

fuzz-ci:
	./scripts/fuzz.sh 60

clean:
	rm -rf build

format:
	find src tests bench tools fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i
