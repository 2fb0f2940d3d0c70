// What the two fuzz targets share: each input is lexed and handed to an entry
// through the same C ABI the compiler's host uses (host::run_entry), and the
// output is held to output_check.h. Inputs that do not lex are rejected before
// the macro sees them; the mutator (token_mutator.h) makes them rare. At exit a
// target prints how many inputs it ran, how many lexed, and what came of them.
//
// Needs libFuzzer: compiled only into the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/wire.h"

namespace lv::fuzz {

// Declares the runtime in a manifest of a temporary crate and points
// CARGO_MANIFEST_DIR at it, so that the entries find the runtime path.
void initialize(const char* target);

// One input: -1 (not to be kept) when it does not lex, else 0; aborts with a
// message when the output has a problem.
int run_input(const uint8_t* data, size_t size, host::MacroBody body);

// The mutator and cross-over of both targets (token_mutator.h); now and then
// libFuzzer's own byte mutation, kept only when the result lexes; a third of
// the time, the mutant of an input that expanded (see fuzz_entry.cpp).
size_t mutate(uint8_t* data, size_t size, size_t max_size, unsigned seed);
size_t cross_over(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size, uint8_t* out, size_t max_size,
                  unsigned seed);

}  // namespace lv::fuzz

// Defines the libFuzzer entry points of a target that runs `body`.
#define LORVEX_FUZZ_TARGET(name, body)                                                                          \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                                                          \
    lv::fuzz::initialize(name);                                                                                 \
    return 0;                                                                                                   \
  }                                                                                                             \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {                                     \
    return lv::fuzz::run_input(data, size, body);                                                               \
  }                                                                                                             \
  extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {       \
    return lv::fuzz::mutate(data, size, max_size, seed);                                                        \
  }                                                                                                             \
  extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size, \
                                              uint8_t* out, size_t max_size, unsigned seed) {                   \
    return lv::fuzz::cross_over(a, a_size, b, b_size, out, max_size, seed);                                     \
  }
