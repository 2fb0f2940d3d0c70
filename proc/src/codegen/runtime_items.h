// How generated code names the runtime library: every runtime item is written as
// the runtime library path ("::" and one identifier) followed by "::" and the
// item's name.
//
// What generated code needs of the language's prelude it names through the
// runtime library too, which re-exports each under a hidden name:
//   path::__Option  path::__Some  path::__None  path::__Result  path::__Ok
//   path::__Err     path::__stringify!          path::__str     path::__usize
// Bare, these names would be taken from items of the same names that a grammar's
// module imports from the module around it (a `Result` alias, `std::fmt::Result`,
// a type `Ok`); under `::core` they would not resolve in tokens that carry a
// span of a crate of edition 2015, whose `::` is the crate's own root. The
// runtime path resolves at the call site, where every edition finds the crate.
#pragma once

#include "host/output.h"
#include "host/spans.h"
#include "manifest/runtime_path.h"
#include "syntax/quote.h"

namespace lv::codegen {

// Writes "::" and the path's identifier, every token with the call-site span.
// Requires a non-empty identifier.
//   ^::lor_vex  (then the caller writes "::NamedRule", "::Rule", ...)
void render_runtime_path(host::TokenWriter& out, const manifest::RuntimePath& path);
// The same with `span`, which must resolve names as the call site does (a
// call-site span located elsewhere).
void render_runtime_path(host::TokenWriter& out, const manifest::RuntimePath& path, host::SpanId span);

// A span that resolves names as the call site does, located where `location`
// is: `location` itself when it resolves so already (the call-site span, or a
// span located elsewhere that resolves as it does), else a located span. The
// newest derived span serves again when it is the one asked for, so that the
// paths of one statement share one span.
host::SpanId call_site_at(host::SpanTable& spans, host::SpanId location);

// The runtime path as a template piece, every token with `span` (see
// render_runtime_path). `path` must outlive the emission.
syntax::Piece runtime_path_piece(const manifest::RuntimePath& path, host::SpanId span);

}  // namespace lv::codegen
