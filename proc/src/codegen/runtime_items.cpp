/*
 * Writes the `::ident` prefix of runtime items and chooses its span, so that names resolve at the
 * call site while the location stays the one asked for.
 */
#include "codegen/runtime_items.h"

#include <stdexcept>

namespace lv::codegen {

void render_runtime_path(host::TokenWriter& out, const manifest::RuntimePath& path) {
  render_runtime_path(out, path, host::SpanId::call_site());
}

void render_runtime_path(host::TokenWriter& out, const manifest::RuntimePath& path, host::SpanId span) {
  // Checked before the first token, so a throw leaves no lone `::` in `out`.
  if (path.ident.empty()) throw std::logic_error("render_runtime_path: the runtime library path has no identifier");
  out.op("::", span);
  out.ident(path.ident, span);
}

static bool resolves_at_call_site(const host::SpanTable& spans, host::SpanId s) {
  // Located spans resolve as their first span; a chain of them ends in a span
  // that is not located.
  while (spans.is_derived(s) && spans.derived(s).kind == host::Derivation::Located) s = spans.derived(s).first;
  return s == host::SpanId::call_site();
}

host::SpanId call_site_at(host::SpanTable& spans, host::SpanId location) {
  if (resolves_at_call_site(spans, location)) return location;
  const std::vector<host::SpanJoin>& made = spans.joins();
  // Only the newest join is compared; an equal span made before another join is not found again.
  if (!made.empty()) {
    const host::SpanJoin& last = made.back();
    if (last.kind == host::Derivation::Located && last.first == host::SpanId::call_site() && last.last == location) {
      // Derived spans are numbered after the input's: with 10 input spans and 3 joins, the newest
      // is 10 + 3 - 1 = 12.
      return host::SpanId{spans.input_count() + static_cast<uint32_t>(made.size()) - 1};
    }
  }
  return spans.located(host::SpanId::call_site(), location);
}

syntax::Piece runtime_path_piece(const manifest::RuntimePath& path, host::SpanId span) {
  return syntax::Piece::fn([&path, span](host::TokenWriter& o) { render_runtime_path(o, path, span); });
}

}  // namespace lv::codegen
