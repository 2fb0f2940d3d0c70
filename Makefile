# One entry point for humans and CI.
#   make demo    the main job: example grammars parsing real input
#   make test    every test: C++ (GoogleTest via CTest) and Rust (cargo test)

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CARGO ?= cargo

.PHONY: all demo test test-cpp test-rust test-sanitize fuzz cpp bench bench-parse expand fmt-check clean

all: cpp
	$(CARGO) build --workspace

cpp:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: fmt-check test-cpp test-rust

test-cpp: cpp
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The end-to-end fixtures build the macros in target directories of their own;
# the C++ core built here is kept for them (see proc/build.rs). Then the
# runtime's unit tests again with the feature trace: its tests capture their
# trace, every other trace is silenced.
test-rust:
	LORVEX_CXX_CACHE=$(CURDIR)/target/e2e-fixtures/cxx-cache $(CARGO) test --workspace
	LORVEX_CXX_CACHE=$(CURDIR)/target/e2e-fixtures/cxx-cache LOR_VEX_TRACE_EVENTS=0 \
		$(CARGO) test -p lor-vex --features trace --lib

# The C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# recovery off.
test-sanitize:
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVEX_SANITIZE=ON -DLORVEX_BENCH=OFF >/dev/null
	cmake --build $(BUILD)-asan -j $(JOBS) --target lorvex_tests
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 $(BUILD)-asan/lorvex_tests --gtest_brief=1

# The libFuzzer targets of both entries (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), FUZZ_TIME seconds each, side by side.
FUZZ_TIME ?= 60
FUZZ_CXX ?= clang++
fuzz:
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVEX_FUZZ=ON -DLORVEX_BENCH=OFF >/dev/null
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target lorvex_define_fuzz lorvex_derive_fuzz lorvex-fuzz-seeds
	fuzz/run.sh $(BUILD)-fuzz $(FUZZ_TIME)

demo:
	$(CARGO) run -q -p lor-vex --example calc -- "2 * (3 + 4) - -5 / 5"
	$(CARGO) run -q -p lor-vex --example json -- runtime/examples/data/sample.json
	$(CARGO) run -q -p lor-vex --example ini -- runtime/examples/data/sample.ini
	$(CARGO) run -q -p lor-vex --example csv -- runtime/examples/data/sample.csv
	$(CARGO) run -q -p lor-vex --example lang -- runtime/examples/data/sample.lang

bench:
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DLORVEX_BENCH=ON >/dev/null
	cmake --build $(BUILD)-bench -j $(JOBS) --target lorvex_bench lorvex_expand_bench
	$(BUILD)-bench/lorvex_bench
	$(BUILD)-bench/tools/expand/lorvex_expand_bench

# Parse speed of generated parsers: JSON throughput against a hand-written
# recognizer, allocations per byte, stack per nesting level, deep input
# (runtime/examples/bench_json.rs).
bench-parse:
	$(CARGO) run --release -q -p lor-vex --example bench_json

# Formatting of the C++ (.clang-format) and the Rust (rustfmt.toml).
fmt-check:
	find proc/src tools fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run --Werror
	@if $(CARGO) fmt --version >/dev/null 2>&1; then $(CARGO) fmt --all -- --check; \
	else echo "rustfmt is not installed: Rust formatting not checked"; fi

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz
	$(CARGO) clean
