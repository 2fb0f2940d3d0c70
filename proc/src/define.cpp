// The `define!` driver. Order matters: the whole input is parsed before anything
// else is looked at, so a syntax error is reported even where the runtime library
// path cannot be resolved; rules are generated in definition order.
#include "define.h"

#include <utility>
#include <vector>

#include "codegen/rule_items.h"
#include "codegen/runtime_items.h"
#include "codegen/traced_body.h"
#include "grammar/left_recursion.h"
#include "grammar/model.h"
#include "grammar/parser.h"
#include "grammar/shadowed_types.h"
#include "host/cursor.h"
#include "host/diagnostic.h"
#include "manifest/runtime_path.h"
#include "syntax/attributes.h"
#include "syntax/quote.h"
#include "syntax/visibility.h"

namespace lv {

using host::TokenWriter;
using syntax::Piece;

// What every rule's items are written with besides the rule: one capture of
// the callback that writes them, which holds at most four references.
struct ItemsOf {
  const manifest::RuntimePath& path;
  codegen::Tracing tracing;
};

static void define_module(const host::TokenBuffer& input, host::SpanTable& spans, TokenWriter& out,
                          codegen::Tracing tracing) {
  // Every token written here has the call-site span; the grammar's attributes,
  // visibility and name keep the user's.
  static const syntax::Template module(
      "#attrs #[allow(non_snake_case)] #vis mod #name {"
      "  #![allow(unused_imports)]"
      "  #![allow(clippy::double_parens, clippy::redundant_closure_call)]"
      "  use super::*;"
      "  use #path::NamedRule as _;"
      "  #items"
      "}");

  host::ParseContext pctx;
  host::Cursor c = host::Cursor::whole(input, pctx);
  host::Result<grammar::Grammar> parsed = grammar::parse_grammar(c, spans);
  if (!parsed) {
    host::report_read_error(out, spans, parsed.error());
    return;
  }
  // Named references, not a structured binding: clang before 16 cannot capture
  // a binding in the lambdas below.
  grammar::Grammar& g = parsed.value();
  // A rule that enters itself before consuming anything would call itself
  // without end: refused before any code is written for it.
  grammar::check_left_recursion(input, g.rules, spans);
  // A rule named like a type of the code around the grammar hides that type
  // inside it: said where it is used as one, before the compiler's errors about
  // the rule's type.
  grammar::check_shadowed_types(input, g.rules);
  const auto& attrs = g.attrs;
  const auto& vis = g.vis;
  const auto& ident = g.ident;
  const auto& ty = g.ty;
  const auto& rules = g.rules;

  // Rule code is some 20 to 30 tokens, holding 30 to 60 bytes of text, per input
  // token; room for about that much at once spares the output most of its
  // regrowth.
  out.reserve(input.size() * 24, input.size() * 40);

  // Looked up once: every rule names the runtime through the same path.
  const manifest::RuntimePath runtime_path = manifest::cr8_name();
  TokenWriter path;
  codegen::render_runtime_path(path, runtime_path);
  codegen::CodegenContext ctx{input, spans};
  const ItemsOf items_of{runtime_path, tracing};

  module.emit(out, host::SpanId::call_site(),
              {{"attrs", Piece::fn([&](TokenWriter& w) { syntax::render_attributes(w, input, attrs); })},
               {"vis", Piece::fn([&](TokenWriter& w) { syntax::render_visibility(w, input, vis); })},
               {"name", Piece::tree(ident.token)},
               {"path", Piece::writer(path)},
               {"items", Piece::fn([&rules, &ty, &ctx, &items_of](TokenWriter& w) {
                  // Straight into the module.
                  for (const grammar::RuleMap::Entry& entry : rules.entries()) {
                    codegen::render_rule_items(w, entry.body, entry.name, ty, items_of.path, ctx, items_of.tracing);
                  }
                })}});
}

void define(const host::TokenBuffer& input, host::SpanTable& spans, TokenWriter& out) {
  define_module(input, spans, out, codegen::Tracing::Off);
}

void define_traced(const host::TokenBuffer& input, host::SpanTable& spans, TokenWriter& out) {
  define_module(input, spans, out, codegen::Tracing::On);
}

}  // namespace lv
