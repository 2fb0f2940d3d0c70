// libFuzzer target: `define!` on the tokens of its input (the tokens between
// the invocation's delimiters).
#include "define.h"
#include "fuzz_entry.h"

LORVEX_FUZZ_TARGET("define", &lv::define)
