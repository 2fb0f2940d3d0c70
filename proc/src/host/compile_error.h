// The compile-error form: `::core::compile_error!{"message"}`, once per error.
// Read errors of the macro input reach the compiler so (report_read_error,
// diagnostic.h), and so do diagnostics for hosts without a diagnostic
// interface (the outcome's tokens, outcome.h).
#pragma once

#include "host/diagnostic.h"
#include "host/error.h"
#include "host/output.h"
#include "host/spans.h"

namespace lv::host {

// Writes the compile-error form of `e`: `::core::compile_error!` located at
// e.start, the brace group and the message literal with e.end. With a table,
// `::` and `core` carry a span that resolves names at the call site: with the
// user's own span, `::core` would be the crate's root in a crate of edition
// 2015, where it names nothing. Without one they carry e.start.
void render_compile_error(TokenWriter& out, SpanTable* spans, const Error& e);
// Writes a diagnostic as compile errors: the error, then each note as an error
// whose message starts with "note: ".
void render_diagnostic_as_errors(TokenWriter& out, SpanTable* spans, const Diagnostic& d);

}  // namespace lv::host
