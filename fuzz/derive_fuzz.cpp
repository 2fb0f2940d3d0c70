// libFuzzer target: `#[derive(NamedRule)]` on the tokens of its input (the item
// the derive is placed on, without the derive attribute).
#include "derive/derive_named.h"
#include "fuzz_entry.h"

LORVEX_FUZZ_TARGET("derive", &lv::derive::derive_named)
