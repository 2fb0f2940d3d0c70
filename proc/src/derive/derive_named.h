// `#[derive(NamedRule)]`: one implementation of the runtime's NamedRule trait for
// the struct, enum or union it is placed on.
#pragma once

#include "host/output.h"
#include "host/spans.h"
#include "host/tokens.h"

namespace lv::derive {

// Resolves the runtime library path first (a missing runtime is a panic, even for
// malformed input), then reads the item. Writes the implementation, or the
// compile-error form of the read error.
void derive_named(const host::TokenBuffer& input, host::SpanTable& spans, host::TokenWriter& out);

}  // namespace lv::derive
