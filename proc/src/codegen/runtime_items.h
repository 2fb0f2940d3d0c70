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

}  // namespace lv::codegen
