// The three items of a rule: the rule type, its NamedRule implementation and its
// Rule implementation, written by `render_rule_items` straight into the output
// (the driver's, the only path into code generation). Every token
// written here literally carries the rule's span (`RuleBody::span`), except the
// `;` of a unit rule type, which has the call-site span; interpolated pieces
// (attributes, visibility, name, generics, where clause, fields, types, the
// runtime library path, the statements of the alternatives) keep their own.
// Names of the language's prelude (`Option`, `Result`, `Some`, `Err`,
// `stringify!`, the primitive types) are written through the runtime library
// (`::lor_vex::__Some`, see runtime_items.h), so that items of the same names
// around the grammar, which its module imports, are not taken for them; those
// paths resolve at the call site, located at the rule.
#include "codegen/rule_items.h"

#include <string>
#include <vector>

#include "codegen/alternatives.h"
#include "codegen/rule_generics.h"
#include "codegen/runtime_items.h"
#include "codegen/traced_body.h"
#include "grammar/model.h"
#include "host/panic.h"
#include "manifest/runtime_path.h"
#include "syntax/attributes.h"
#include "syntax/generics.h"
#include "syntax/quote.h"
#include "syntax/visibility.h"

namespace lv::codegen {

using host::OutKind;
using host::OutToken;
using syntax::Piece;
using syntax::Template;

static bool is_brace_group(const host::TokenBuffer& input, const OutToken& t) {
  if (t.kind == OutKind::Open) return static_cast<host::Delim>(t.flags) == host::Delim::Brace;
  if (t.kind != OutKind::Copy || t.a >= input.size()) return false;
  const host::Token& copied = input[TokenIndex{t.a}];
  return copied.kind == host::TokenKind::Open && static_cast<host::Delim>(copied.flags) == host::Delim::Brace;
}

static bool is_fresh_ident(const host::TokenWriter& w, const OutToken& t, std::string_view text) {
  return t.kind == OutKind::Ident && t.flags == 0 && w.text(t) == text;
}

static host::Status item_error(size_t item, std::string_view what) {
  return host::Error{"generated item " + std::to_string(item + 1) + " of the rule " + std::string(what),
                     SpanId::call_site(), SpanId::call_site()};
}

// Checks item `n`, the tokens of `w` from `begin` up to `end`, walking its top-level
// token trees only. A writer nests the groups it closes by construction, so the
// item's groups are balanced when each top-level group closes inside the item
// and no Close stands at its top level (one would close a group opened before it).
static host::Status check_item(const host::TokenBuffer& input, const host::TokenWriter& w, size_t n, size_t begin,
                               size_t end) {
  const std::vector<OutToken>& tokens = w.tokens();
  if (begin == end) return item_error(n, "is empty");
  size_t last = begin;
  bool has_struct = false;
  for (size_t i = begin; i < end;) {
    const OutToken& t = tokens[i];
    has_struct = has_struct || is_fresh_ident(w, t, "struct");
    last = i;
    if (t.kind == OutKind::Close) return item_error(n, "has unbalanced groups");
    if (t.kind != OutKind::Open) {
      ++i;
      continue;
    }
    // An Open whose group is still open points at index 0.
    const bool closed_inside = t.a > i && t.a < end && tokens[t.a].kind == OutKind::Close && tokens[t.a].a == i;
    if (!closed_inside) return item_error(n, "has unbalanced groups");
    i = t.a + 1;
  }
  // The implementations may begin with the rule's conditions, copied attributes.
  size_t head = begin;
  while (n > 0 && head < last && tokens[head].kind == OutKind::Copy) ++head;
  const OutToken& first = tokens[head];
  const OutToken& final_tree = tokens[last];
  if (n == 0) {
    if (!has_struct) return item_error(n, "is no type definition: no `struct`");
    const bool semicolon = final_tree.kind == OutKind::Punct && final_tree.a == static_cast<uint32_t>(';');
    if (!semicolon && !is_brace_group(input, final_tree)) return item_error(n, "does not end in `;` or a brace group");
  } else {
    if (!is_fresh_ident(w, first, "impl")) return item_error(n, "does not start with `impl`");
    if (final_tree.kind != OutKind::Open || !is_brace_group(input, final_tree)) {
      return item_error(n, "does not end in a brace group");
    }
  }
  return host::Ok{};
}

host::Status check_rule_items(const host::TokenBuffer& input, const host::TokenWriter& out, const RuleItemBounds& at) {
  for (size_t n = 0; n < 3; ++n) {
    if (at.starts[n] > at.starts[n + 1] || at.starts[n + 1] > out.tokens().size()) {
      return item_error(n, "lies outside the output");
    }
    host::Status st = check_item(input, out, n, at.starts[n], at.starts[n + 1]);
    if (!st) return st;
  }
  return host::Ok{};
}

namespace {

// The pieces of one rule that its three items read, prepared before any item is
// written. Stays where it is constructed: `alt` refers to the other members.
struct RuleParts {
  const grammar::RuleBody& body;
  const syntax::Ident& name;
  const syntax::Type& input_ty;
  const TokenBuffer& buf;
  const manifest::RuntimePath& path;
  // The span of the runtime paths that name prelude items: resolving at the
  // call site, located at the rule.
  SpanId prelude_span;
  // The output type list (the placeholder is written where it is used).
  OutputTypes outputs;
  RuleGenerics lists;
  OptionCounts counts;
  std::vector<ArgIdent> args;
  AlternativeContext alt;

  RuleParts(const grammar::RuleBody& rule, const syntax::Ident& rule_name, const syntax::Type& grammar_input,
            const manifest::RuntimePath& runtime_path, CodegenContext& ctx)
      : body(rule),
        name(rule_name),
        input_ty(grammar_input),
        buf(ctx.input),
        path(runtime_path),
        prelude_span(call_site_at(ctx.spans, rule.span)),
        outputs(output_type_list(rule.ty)),
        lists(prepare_rule_generics(ctx.input, rule.generics, ctx.input[rule_name.token].span)),
        counts(option_counts(rule.group)),
        args(make_arg_idents(counts.max, rule.span)),
        alt{ctx.input, ctx.spans, runtime_path, grammar_input, rule.map_func,
            rule.span, args,      counts.min,   outputs,       rule.ty} {}
  RuleParts(const RuleParts&) = delete;
  RuleParts& operator=(const RuleParts&) = delete;
};

}  // namespace

// Whether the tokens of `r` are `cfg(...)`, or `cfg_attr(predicate, ...)` whose
// attributes are all such: a condition on the item and nothing else. Past
// `depth` nested `cfg_attr`s the answer is no (the nesting is the input's).
static bool is_condition(const TokenBuffer& buf, TokenRange r, int depth = 32) {
  if (r.empty() || buf[r.begin].kind != host::TokenKind::Ident || buf.is_raw(r.begin)) return false;
  const std::string_view path = buf.text(r.begin);
  const TokenIndex group = buf.next_tree(r.begin);
  if (group.v >= r.end.v || buf[group].kind != host::TokenKind::Open || buf.delim(group) != host::Delim::Paren ||
      buf.next_tree(group) != r.end) {
    return false;
  }
  if (path == "cfg") return true;
  if (path != "cfg_attr" || depth == 0) return false;
  // The predicate, then the attributes, separated by top-level commas.
  const TokenIndex close = buf.close_of(group);
  bool predicate = true;
  bool any = false;
  TokenIndex start{group.v + 1};
  for (TokenIndex i = start;; i = buf.next_tree(i)) {
    const bool at_comma = i.v < close.v && buf[i].kind == host::TokenKind::Punct && buf.punct(i) == ',';
    if (i.v < close.v && !at_comma) continue;
    const TokenRange part{start, i};
    if (predicate) {
      if (part.empty()) return false;
      predicate = false;
    } else if (!part.empty()) {
      if (!is_condition(buf, part, depth - 1)) return false;
      any = true;
    }
    if (i.v >= close.v) return any;
    start = TokenIndex{i.v + 1};
  }
}

// The rule's attributes that make it conditional (`#[cfg(...)]`, and
// `#[cfg_attr(...)]` that only adds such), which its implementations carry
// too: without them a rule removed by `cfg` would leave its implementations
// behind. Other attributes (derives, docs, lints) are the type's alone.
static Piece conditions_piece(const RuleParts& p) {
  return Piece::fn([&p](TokenWriter& o) {
    for (const syntax::Attribute& a : p.body.attrs) {
      // `#`, then the bracket group holding the attribute.
      const TokenIndex bracket = p.buf.next_tree(a.range.begin);
      if (bracket.v >= a.range.end.v || p.buf[bracket].kind != host::TokenKind::Open) continue;
      if (is_condition(p.buf, TokenRange{TokenIndex{bracket.v + 1}, p.buf.close_of(bracket)})) {
        o.copy_range(p.buf, a.range);
      }
    }
  });
}

static Piece path_piece(const RuleParts& p) {
  return Piece::fn([&p](TokenWriter& o) { render_runtime_path(o, p.path); });
}

// The runtime path before a prelude item's name.
static Piece prelude_piece(const RuleParts& p) { return runtime_path_piece(p.path, p.prelude_span); }

static Piece where_piece(const RuleParts& p) {
  return Piece::fn([&p](TokenWriter& o) {
    if (p.body.where_clause) syntax::render_where_clause(o, p.buf, *p.body.where_clause);
  });
}

static Piece self_args_piece(const RuleParts& p) {
  return Piece::fn([&p](TokenWriter& o) { render_self_args(o, p.buf, p.lists); });
}

static void render_type_item(TokenWriter& out, const RuleParts& p) {
  static const Template type_item("#attrs #vis struct #name #generics #where_clause #fields");
  const TokenBuffer& buf = p.buf;
  const grammar::RuleBody& body = p.body;
  type_item.emit(out, body.span,
                 {{"attrs", Piece::fn([&](TokenWriter& o) { syntax::render_attributes(o, buf, body.attrs); })},
                  {"vis", Piece::range(buf, body.vis.range)},
                  {"name", Piece::tree(p.name.token)},
                  {"generics", Piece::fn([&](TokenWriter& o) { render_rule_type_generics(o, buf, p.lists); })},
                  {"where_clause", where_piece(p)},
                  {"fields", Piece::fn([&](TokenWriter& o) { grammar::render_fields(o, body.fields); })}});
}

static void render_named_impl(TokenWriter& out, const RuleParts& p) {
  static const Template named_impl(
      "#conditions impl #generics #path::NamedRule for #name #self_args #where_clause {"
      "  fn name(&self) -> #rt::__Option<&'static #rt::__str> { #rt::__Some(#rt::__stringify!(#name)) }"
      "}");
  named_impl.emit(out, p.body.span,
                  {{"conditions", conditions_piece(p)},
                   {"rt", prelude_piece(p)},
                   {"generics", Piece::fn([&](TokenWriter& o) { render_named_impl_generics(o, p.buf, p.lists); })},
                   {"path", path_piece(p)},
                   {"name", Piece::tree(p.name.token)},
                   {"self_args", self_args_piece(p)},
                   {"where_clause", where_piece(p)}});
}

// The statements of the body of `parse_at`: the saved cursor, the optional
// argument declarations, the counts statement, one block per alternative and
// the closing exhausted-input error.
static void render_parse_body(TokenWriter& out, const RuleParts& p) {
  static const Template parse_body(
      "#[allow(unused)]"
      " let __before = (*input, *index);"
      " #declarations"
      " #statements"
      " #rt::__Err(#path::ParseError::new("
      "     #rt::__Some(#path::Box::new(#path::errors::ExhaustedInput)), self.name(), *index))");
  const grammar::RuleBody& body = p.body;
  parse_body.emit(out, body.span,
                  {{"path", path_piece(p)},
                   {"rt", prelude_piece(p)},
                   {"declarations", Piece::fn([&](TokenWriter& o) {
                      render_optional_declarations(o, p.args, p.counts.min, body.span, p.path, p.prelude_span);
                    })},
                   // The counts statement, then one block per alternative.
                   {"statements", Piece::fn([&](TokenWriter& o) {
                      render_counts_statement(o, p.counts);
                      render_alternatives(o, p.alt, body.group);
                    })}});
}

static void render_rule_impl(TokenWriter& out, const RuleParts& p, Tracing tracing) {
  static const Template rule_impl(
      "#conditions impl #generics #path::Rule<'input, #input_ty> for #name #self_args #where_clause {"
      "  type Output = #ty;"
      "  #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]"
      "  fn parse_at<'cursor, 'this, 'index>("
      "      &'this self, input: &'cursor mut &'input #input_ty, index: &'index mut #rt::__usize)"
      "      -> #rt::__Result<Self::Output, #path::ParseError> where 'input: 'this { #body }"
      "}");
  const grammar::RuleBody& body = p.body;
  // With tracing on, the same statements inside the trace's closure.
  const Piece statements = Piece::fn([&p](TokenWriter& o) { render_parse_body(o, p); });
  const Piece traced = Piece::fn(
      [&p, &statements](TokenWriter& o) { render_traced_body(o, p.path, p.body.span, p.prelude_span, statements); });
  rule_impl.emit(out, body.span,
                 {{"conditions", conditions_piece(p)},
                  {"generics", Piece::fn([&](TokenWriter& o) { render_rule_impl_generics(o, p.buf, p.lists); })},
                  {"path", path_piece(p)},
                  {"rt", prelude_piece(p)},
                  {"input_ty", Piece::range(p.buf, p.input_ty.range)},
                  {"name", Piece::tree(p.name.token)},
                  {"self_args", self_args_piece(p)},
                  {"where_clause", where_piece(p)},
                  {"ty", Piece::range(p.buf, body.ty.range)},
                  {"body", tracing == Tracing::On ? traced : statements}});
}

// A cheap structural check of the output stands in for re-parsing the assembled
// items as Rust statements: the pieces are either fragments the syntax layer has
// already parsed or fixed templates, so the check guards the assembly itself
// (three items, balanced groups, the items' outer shape). A failure is a bug of
// the core and ends the invocation as a panic.
static void panic_unless(const host::Status& checked) {
  if (!checked) throw host::Panic("lor-vex: internal error: " + checked.error().message);
}

RuleItemBounds render_rule_items(TokenWriter& out, const grammar::RuleBody& body, const syntax::Ident& name,
                                 const syntax::Type& input_ty, const manifest::RuntimePath& path, CodegenContext& ctx,
                                 Tracing tracing) {
  const RuleParts parts(body, name, input_ty, path, ctx);
  RuleItemBounds at;
  at.starts[0] = out.tokens().size();
  render_type_item(out, parts);
  at.starts[1] = out.tokens().size();
  render_named_impl(out, parts);
  at.starts[2] = out.tokens().size();
  render_rule_impl(out, parts, tracing);
  at.starts[3] = out.tokens().size();
  panic_unless(check_rule_items(ctx.input, out, at));
  return at;
}

}  // namespace lv::codegen
