#include "codegen/runtime_items.h"

#include <stdexcept>

namespace lv::codegen {

void render_runtime_path(host::TokenWriter& out, const manifest::RuntimePath& path) {
  if (path.ident.empty()) throw std::logic_error("render_runtime_path: the runtime library path has no identifier");
  out.op("::", host::SpanId::call_site());
  out.ident(path.ident, host::SpanId::call_site());
}

}  // namespace lv::codegen
