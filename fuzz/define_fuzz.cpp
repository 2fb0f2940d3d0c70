// libFuzzer target: `define!` on the tokens of its input (the tokens between
// the invocation's delimiters), through the plain entry or, for an input of an
// odd number of tokens, the traced one (lor-vex's feature `trace`).
#include "define.h"
#include "fuzz_entry.h"

static void define_either(const lv::host::TokenBuffer& in, lv::host::SpanTable& spans, lv::host::TokenWriter& out) {
  (in.size() % 2 == 0 ? lv::define : lv::define_traced)(in, spans, out);
}

LORVEX_FUZZ_TARGET("define", &define_either)
