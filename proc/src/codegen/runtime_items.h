// How generated code names the runtime library: every runtime item is written as
// the runtime library path ("::" and one identifier) followed by "::" and the
// item's name.
#pragma once

#include "host/output.h"
#include "manifest/runtime_path.h"

namespace lv::codegen {

// Writes "::" and the path's identifier, every token with the call-site span.
// Requires a non-empty identifier.
//   ^::lor_vex  (then the caller writes "::NamedRule", "::Rule", ...)
void render_runtime_path(host::TokenWriter& out, const manifest::RuntimePath& path);
// The same with `span`, which must resolve names as the call site does (a
// call-site span located elsewhere).
void render_runtime_path(host::TokenWriter& out, const manifest::RuntimePath& path, host::SpanId span);

}  // namespace lv::codegen
