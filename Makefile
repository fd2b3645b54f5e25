# Skylace front door. `make run` and `make test` work on a fresh Debian 12
# machine: both install what is missing first.

JOBS ?= $(shell nproc)
BUILD ?= build
GEN := -G Ninja
# The test path (and so CI) builds with warnings as errors; `make run` does
# not, so a newer compiler's new warning never keeps anyone from the program.
WERROR ?= OFF
test test-main test-asan test-tsan: WERROR = ON

.PHONY: run test bench deps build build-asan build-tsan test-main test-asan test-tsan check-format clean

deps:
	@bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release -DSKYLACE_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

# run starts the window program (the test host's help if it was not built).
run: build
	@if [ -x $(BUILD)/ui/skylace ]; then exec $(BUILD)/ui/skylace; else exec $(BUILD)/tools/probe/skylace-probe --help; fi

# Every test of the release build (whose build also compiles every header
# alone), then the engine, filter and plug-in tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the thread-safety
# tests under ThreadSanitizer, and last the format check of every tracked
# source.
test: test-main test-asan test-tsan check-format

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYLACE_SANITIZE=ON -DSKYLACE_CORE_ONLY=ON -DSKYLACE_WERROR=$(WERROR)
	cmake --build build-asan -j $(JOBS)

test-asan: build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -L sanitize

build-tsan: deps
	cmake -S . -B build-tsan $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYLACE_TSAN=ON -DSKYLACE_CORE_ONLY=ON -DSKYLACE_WERROR=$(WERROR)
	cmake --build build-tsan -j $(JOBS) --target skylace_tsan_tests

test-tsan: build-tsan
	@cd build-tsan && if ctest -N -L tsan | grep -q 'Total Tests: [1-9]'; then \
		TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L tsan; \
	else echo "no thread-safety tests"; fi

check-format: deps
	@bash scripts/check-format

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf $(BUILD) build-asan build-tsan
