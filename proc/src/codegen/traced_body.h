// The body of `parse_at` when lor-vex's `trace` feature is on: the rule's own
// body runs inside a closure that the runtime's trace calls between the lines
// of the attempt. Off, the body is written as it is, and nothing here is used.
#pragma once

#include "host/output.h"
#include "host/spans.h"
#include "manifest/runtime_path.h"
#include "syntax/quote.h"

namespace lv::codegen {

// Whether generated rules trace their attempts (lor-vex's feature `trace`).
enum class Tracing { Off, On };

// Writes the body of a traced `parse_at` around `body`, the statements of the
// untraced one, every token with `span` (the rule's, which the parameters of
// `parse_at` are declared with) but the runtime paths: call-site spans, the one
// before `__Result` `prelude_span` (resolving at the call site, located at the
// rule):
//   ^path::__trace_rule(self, input, index,
//        |input, index| -> path::__Result<Self::Output, path::ParseError> { body })
// The closure's parameters take the names and the span of the method's, so the
// body reads them as it read those; its `return`s leave the closure with the
// value the method returns, and its labels stay inside it.
void render_traced_body(host::TokenWriter& out, const manifest::RuntimePath& path, host::SpanId span,
                        host::SpanId prelude_span, const syntax::Piece& body);

}  // namespace lv::codegen
