// The `define!` driver: parses the grammar, resolves the runtime library path and
// assembles the grammar module, rule after rule in definition order.
#pragma once

#include "host/output.h"
#include "host/spans.h"
#include "host/tokens.h"

namespace lv {

// Writes the grammar module, or the compile-error form of the first syntax error
// (the runtime path is then not looked up). A duplicate rule or an error of the
// code generator is reported as a diagnostic and aborts the invocation; run it
// inside host::run_reporting.
void define(const host::TokenBuffer& input, host::SpanTable& spans, host::TokenWriter& out);

// The same, with lor-vex's feature `trace`: every rule's `parse_at` runs its body
// through the runtime's trace (codegen/traced_body.h). Everything else, errors
// included, is what define writes.
void define_traced(const host::TokenBuffer& input, host::SpanTable& spans, host::TokenWriter& out);

}  // namespace lv
