// The `define!` driver. Order matters: the whole input is parsed before anything
// else is looked at, so a syntax error is reported even where the runtime library
// path cannot be resolved; rules are generated in definition order.
#include "define.h"

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "codegen/runtime_items.h"
#include "grammar/model.h"
#include "grammar/parser.h"
#include "host/cursor.h"
#include "host/diagnostic.h"
#include "runtime/runtime_path.h"
#include "syntax/attributes.h"
#include "syntax/visibility.h"

namespace lv {

using host::Delim;
using host::SpanId;
using host::Spacing;
using host::TokenWriter;

static constexpr SpanId kCallSite = SpanId::call_site();

// `#[allow(lint)]`, or `#![allow(lint)]` for an inner attribute; `lint` may be a
// path such as `clippy::double_parens`, given as its segments.
enum class AttrStyle { Outer, Inner };
static void write_allow(TokenWriter& out, AttrStyle style, std::initializer_list<std::string_view> lint) {
  if (style == AttrStyle::Inner) {
    out.op("#!", kCallSite);
  } else {
    out.punct('#', Spacing::Alone, kCallSite);
  }
  out.open(Delim::Bracket, kCallSite);
  out.ident("allow", kCallSite);
  out.open(Delim::Paren, kCallSite);
  bool first = true;
  for (std::string_view segment : lint) {
    if (!first) out.op("::", kCallSite);
    first = false;
    out.ident(segment, kCallSite);
  }
  out.close();
  out.close();
}

// The contents of the module: its attributes, the two imports, then every rule's
// items.
static void write_module_body(TokenWriter& out, const runtime::RuntimePath& path, const grammar::RuleMap& rules,
                              const syntax::Type& input_ty, grammar::CodegenContext& ctx) {
  write_allow(out, AttrStyle::Inner, {"unused_imports"});
  write_allow(out, AttrStyle::Inner, {"clippy", "double_parens"});

  // use super::*;
  out.ident("use", kCallSite);
  out.ident("super", kCallSite);
  out.op("::", kCallSite);
  out.punct('*', Spacing::Alone, kCallSite);
  out.punct(';', Spacing::Alone, kCallSite);

  // use ::PATH::NamedRule as _;
  out.ident("use", kCallSite);
  codegen::render_runtime_path(out, path);
  out.op("::", kCallSite);
  out.ident("NamedRule", kCallSite);
  out.ident("as", kCallSite);
  out.ident("_", kCallSite);
  out.punct(';', Spacing::Alone, kCallSite);

  for (const grammar::RuleMap::Entry& entry : rules.entries()) {
    grammar::RuleBody copy = entry.body;
    std::vector<TokenWriter> items = std::move(copy).tokenize(entry.name, input_ty, ctx);
    for (const TokenWriter& item : items) out.append(item);
  }
}

void define(const host::TokenBuffer& input, host::SpanTable& spans, TokenWriter& out) {
  host::ParseContext pctx;
  host::Cursor c = host::Cursor::whole(input, pctx);
  host::Result<grammar::Grammar> parsed = grammar::parse_grammar(c, spans);
  if (!parsed) {
    host::render_compile_error(out, parsed.error());
    return;
  }
  auto& [attrs, vis, ident, ty, rules] = parsed.value();

  runtime::RuntimePath path = runtime::cr8_name();
  grammar::CodegenContext ctx{input, spans};

  syntax::render_attributes(out, input, attrs);
  write_allow(out, AttrStyle::Outer, {"non_snake_case"});
  syntax::render_visibility(out, input, vis);
  out.ident("mod", kCallSite);
  out.copy(ident.token);
  out.open(Delim::Brace, kCallSite);
  write_module_body(out, path, rules, ty, ctx);
  out.close();
}

}  // namespace lv
