// The C ABI entries that `proc/src/host.rs` calls, one per macro, and for
// `define` a second one that the Rust side calls instead when lor-vex's feature
// `trace` is on: which entry it calls is the flag. Nothing thrown inside crosses
// this boundary: run_entry turns every failure into a result.
#include "define.h"
#include "derive/derive_named.h"
#include "host/wire.h"

extern "C" {

LvOutput* lv_derive_named(const LvInput* input) { return lv::host::run_entry(input, &lv::derive::derive_named); }

LvOutput* lv_define(const LvInput* input) { return lv::host::run_entry(input, &lv::define); }

LvOutput* lv_define_traced(const LvInput* input) { return lv::host::run_entry(input, &lv::define_traced); }

void lv_output_free(LvOutput* output) { lv::host::free_output(output); }

}  // extern "C"
