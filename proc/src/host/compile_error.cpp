/*
 * Spells an Error as the ten tokens of one `::core::compile_error!{...}` call, and a diagnostic as
 * a run of such calls, its own message before its notes.
 */
#include "host/compile_error.h"

namespace lv::host {

void render_compile_error(TokenWriter& out, SpanTable* spans, const Error& e) {
  // Derived once and shared by the leading `::` and `core`, so one call adds at most one span.
  const SpanId root = spans == nullptr ? e.start : spans->located(SpanId::call_site(), e.start);
  out.op("::", root);
  out.ident("core", root);
  out.op("::", e.start);
  out.ident("compile_error", e.start);
  out.punct('!', Spacing::Alone, e.start);
  out.open(Delim::Brace, e.end);
  out.string_literal(e.message, e.end);
  out.close();
}

void render_diagnostic_as_errors(TokenWriter& out, SpanTable* spans, const Diagnostic& d) {
  render_compile_error(out, spans, Error{d.message, d.span, d.span});
  for (const Note& n : d.notes) render_compile_error(out, spans, Error{"note: " + n.message, n.span, n.span});
}

}  // namespace lv::host
