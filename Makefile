# One entry point for humans and CI.
#   make demo    the main job: example grammars parsing real input
#   make test    every test: C++ (GoogleTest via CTest) and Rust (cargo test)

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CARGO ?= cargo

.PHONY: all demo test test-cpp test-rust cpp bench expand fmt-check clean

all: cpp
	$(CARGO) build --workspace

cpp:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: test-cpp test-rust

test-cpp: cpp
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-rust:
	$(CARGO) test --workspace

demo:
	$(CARGO) run -q -p lor-vex --example calc -- "2 * (3 + 4) - -5 / 5"
	$(CARGO) run -q -p lor-vex --example json -- runtime/examples/data/sample.json

bench:
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DLORVEX_BENCH=ON >/dev/null
	cmake --build $(BUILD)-bench -j $(JOBS) --target lorvex_bench
	$(BUILD)-bench/lorvex_bench

fmt-check:
	$(CARGO) fmt --all -- --check

clean:
	rm -rf $(BUILD) $(BUILD)-bench
	$(CARGO) clean
