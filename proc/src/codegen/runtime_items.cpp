#include "codegen/runtime_items.h"

#include <stdexcept>

namespace lv::codegen {

void render_runtime_path(host::TokenWriter& out, const manifest::RuntimePath& path) {
  render_runtime_path(out, path, host::SpanId::call_site());
}

void render_runtime_path(host::TokenWriter& out, const manifest::RuntimePath& path, host::SpanId span) {
  if (path.ident.empty()) throw std::logic_error("render_runtime_path: the runtime library path has no identifier");
  out.op("::", span);
  out.ident(path.ident, span);
}

}  // namespace lv::codegen
