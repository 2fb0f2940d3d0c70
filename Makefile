# One entry point for humans and CI.
#   make demo    the main job: example grammars parsing real input
#   make test    every test: the formatting, C++ (GoogleTest via CTest), the
#                diagram page in a browser, and Rust (cargo test, clippy, and
#                the doc tests on nightly when it is installed)

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CARGO ?= cargo

.PHONY: all demo diagrams test test-cpp test-browser test-rust clippy test-doc-nightly test-sanitize test-libcxx check-libcxx compilers \
	fuzz cpp bench bench-parse floor-copy expanded fmt-check clean

all: cpp
	$(CARGO) build --workspace

cpp:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: fmt-check test-cpp test-browser test-rust clippy test-doc-nightly

test-cpp: cpp
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The JSON example's diagram page rendered by a headless browser
# (tools/expand/diagram_browser_test.sh); skipped, saying so, without one.
test-browser: cpp
	@sh tools/expand/diagram_browser_test.sh $(BUILD)/tools/expand/lor-vex-expand $(CURDIR); \
	  status=$$?; [ $$status -eq 77 ] || exit $$status

# The end-to-end fixtures build the macros in target directories of their own;
# the C++ core built here is kept for them (see proc/build.rs). Then the
# runtime's unit tests again with the feature trace: its tests capture their
# trace, every other trace is silenced.
# The expansion tool built there is the one runtime/tests/expanded.rs compares
# its expansion with.
CXX_CACHE = LORVEX_CXX_CACHE=$(CURDIR)/target/e2e-fixtures/cxx-cache
EXPAND_TOOL = $(abspath $(BUILD))/tools/expand/lor-vex-expand
test-rust:
	$(CXX_CACHE) LOR_VEX_EXPAND=$(EXPAND_TOOL) $(CARGO) test --workspace
	$(CXX_CACHE) LOR_VEX_TRACE_EVENTS=0 $(CARGO) test -p lor-vex --features trace --lib --test differential

# Lints as errors, with the check that no package uses an API newer than its
# rust-version (clippy's incompatible_msrv); without and with the feature trace.
clippy:
	@if $(CARGO) clippy --version >/dev/null 2>&1; then \
	  $(CXX_CACHE) $(CARGO) clippy --workspace --all-targets -- -D warnings && \
	  $(CXX_CACHE) $(CARGO) clippy --workspace --all-targets --features lor-vex/trace -- -D warnings; \
	else echo "clippy is not installed: lints not checked"; fi

# The runtime's doc tests again on nightly, which checks the error code of each
# compile_fail example of the reference (stable checks only that it fails).
test-doc-nightly:
	@if $(CARGO) +nightly --version >/dev/null 2>&1; then \
	  $(CXX_CACHE) $(CARGO) +nightly test -p lor-vex --doc; \
	else echo "cargo +nightly is not available: error codes of compile_fail examples not checked"; fi

# The packages as users get them (tools/package/run.sh): both packaged from a
# clean copy of the tree and served as a read-only directory source, a new crate
# that depends on `lor-vex = "0.1"` built from them offline and run, writing
# only into its target directory; the packaged build script's messages for a
# missing compiler and for one without C++20; cargo publish --dry-run of both.
.PHONY: test-package
test-package:
	CARGO="$(CARGO)" tools/package/run.sh

# The C++ tests (the core's and the expansion tool's) again under
# AddressSanitizer and UndefinedBehaviorSanitizer, recovery off; then the
# runtime's tests (unit and integration, and the unit tests with the feature
# trace) under AddressSanitizer, which needs nightly (in a target directory of
# its own, the macros built as usual for the host; with the cfg
# lor_vex_unpooled, so that freed error links go back to the allocator at
# once; with the cfg lor_vex_sanitized, so that a switch to a stack segment is
# announced to the sanitizer; and LOR_VEX_SANITIZED, which tells the tests of
# deep input that frames are larger), and under valgrind's memcheck as they
# are built for cargo test
# (tools/memcheck/run.sh); each skipped with a message where its tool is absent.
ASAN_RUST = $(CXX_CACHE) RUSTFLAGS="-Zsanitizer=address --cfg lor_vex_unpooled --cfg lor_vex_sanitized" ASAN_OPTIONS=detect_leaks=1 \
	LOR_VEX_TRACE_EVENTS=0 LOR_VEX_SANITIZED=1 $(CARGO) +nightly test -q -p lor-vex --target $(RUST_HOST) --target-dir target/asan
RUST_HOST = $(shell rustc -vV 2>/dev/null | sed -n 's/^host: //p')
test-sanitize:
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVEX_SANITIZE=ON -DLORVEX_BENCH=OFF >/dev/null
	cmake --build $(BUILD)-asan -j $(JOBS) --target lorvex_tests lorvex_expand_tests
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 $(BUILD)-asan/lorvex_tests --gtest_brief=1
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  $(BUILD)-asan/tools/expand/lorvex_expand_tests --gtest_brief=1
	@if $(CARGO) +nightly --version >/dev/null 2>&1; then \
	  echo "the runtime's tests under AddressSanitizer"; \
	  $(ASAN_RUST) --lib --tests && $(ASAN_RUST) --features trace --lib; \
	else echo "cargo +nightly is not available: the runtime's tests not run under AddressSanitizer"; fi
	tools/memcheck/run.sh $(CARGO)

# The development build with clang and libc++ (GoogleTest built from its
# sources against it; on Debian they are in /usr/src/googletest), warnings as
# errors as with g++: every target and test. check-libcxx builds only what takes
# seconds: the core's units compiled as one for their warnings, and the compiler
# probe with its tests.
LIBCXX_CXX ?= clang++
GTEST_SOURCE ?= /usr/src/googletest
LIBCXX_CMAKE = cmake -S . -B $(BUILD)-libcxx -DCMAKE_CXX_COMPILER=$(LIBCXX_CXX) -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
	-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVEX_GTEST_SOURCE=$(GTEST_SOURCE) -DLORVEX_BENCH=OFF >/dev/null
test-libcxx:
	$(LIBCXX_CMAKE)
	cmake --build $(BUILD)-libcxx -j $(JOBS)
	ctest --test-dir $(BUILD)-libcxx --output-on-failure -j $(JOBS)
check-libcxx:
	$(LIBCXX_CMAKE)
	cmake --build $(BUILD)-libcxx -j $(JOBS) --target lorvex_core_merged_check lorvex_compiler_probe
	ctest --test-dir $(BUILD)-libcxx --output-on-failure -j $(JOBS) -R '^compiler_probe[.]'

# The macros built by cargo with other compilers (tools/compilers/run.sh):
# COMPILERS lists the legs, by default the oldest and newest g++ and clang
# tried and clang with libc++.
COMPILERS ?= gcc-11 gcc-12 clang-13 clang-16 clang-libc++
compilers:
	tools/compilers/run.sh $(COMPILERS)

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

# Railroad diagrams of every example grammar: a page per file of
# runtime/examples that holds a define!, and an index of them.
DIAGRAMS = target/diagrams
diagrams:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target lor-vex-expand
	@mkdir -p $(DIAGRAMS)
	@printf '<!DOCTYPE html>\n<html lang="en">\n<head><meta charset="utf-8"><title>lor-vex example grammars</title></head>\n<body style="font-family:system-ui,sans-serif;margin:24px 32px">\n<h1>Railroad diagrams of the example grammars</h1>\n<ul>\n' > $(DIAGRAMS)/index.html
	@for f in $$(grep -lE 'define! *[{([]' runtime/examples/*.rs runtime/examples/*/*.rs); do \
	  page=$$(echo $${f#runtime/examples/} | sed "s|/|-|g; s|[.]rs$$|.html|"); \
	  $(BUILD)/tools/expand/lor-vex-expand --diagram $$f > $(DIAGRAMS)/$$page || exit 1; \
	  printf '<li><a href="%s">%s</a></li>\n' $$page $$f >> $(DIAGRAMS)/index.html; \
	  echo "$(DIAGRAMS)/$$page"; \
	done
	@printf '</ul>\n</body>\n</html>\n' >> $(DIAGRAMS)/index.html
	@echo "open $(DIAGRAMS)/index.html in a browser"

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

# The benchmark's copy of the recognizer's expansion, compiled against its
# least runtime (runtime/examples/floor/): made again from today's generator. A
# CTest test fails while it is stale.
floor-copy: cpp
	sh runtime/examples/floor/copy.sh $(EXPAND_TOOL) $(CURDIR)

# Writes runtime/tests/expanded/expansion.rs again: the expansion of the
# grammars beside it, which runtime/tests/expanded.rs compiles and compares.
expanded: cpp
	cd runtime/tests/expanded && CARGO_MANIFEST_DIR=$(CURDIR)/runtime $(EXPAND_TOOL) grammar.rs > expansion.rs.new && mv expansion.rs.new expansion.rs

# Formatting of the C++ (.clang-format) and the Rust (rustfmt.toml).
fmt-check:
	find proc/src proc/compiler_probe.cpp tools fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run --Werror
	@if $(CARGO) fmt --version >/dev/null 2>&1; then $(CARGO) fmt --all -- --check; \
	else echo "rustfmt is not installed: Rust formatting not checked"; fi

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-asan $(BUILD)-libcxx
	$(CARGO) clean
