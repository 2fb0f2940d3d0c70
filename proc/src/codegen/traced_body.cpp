/*
 * Wraps a rule's body in the runtime's trace call by filling one template, built on the first call
 * and shared by later ones.
 */
#include "codegen/traced_body.h"

#include "codegen/runtime_items.h"

namespace lv::codegen {

using syntax::Piece;
using syntax::Template;

void render_traced_body(host::TokenWriter& out, const manifest::RuntimePath& path, host::SpanId span,
                        host::SpanId prelude_span, const Piece& body) {
  static const Template traced(
      "#path::__trace_rule(self, input, index,"
      "  |input, index| -> #rt::__Result<Self::Output, #path::ParseError> { #body })");
  // `path` and `rt` write the same tokens and differ only in span: the call site against
  // `prelude_span`.
  traced.emit(out, span,
              {{"path", Piece::fn([&path](host::TokenWriter& o) { render_runtime_path(o, path); })},
               {"rt", runtime_path_piece(path, prelude_span)},
               {"body", body}});
}

}  // namespace lv::codegen
