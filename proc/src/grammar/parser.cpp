// Recursive descent over the grammar definition. The parts of a rule are read in
// source order, one call each, so the code reads like the definition:
//   attributes, visibility, name, generics, fields, `->`, type, mapping, where
//   clause, `=`, body, `;`.
#include "grammar/parser.h"

#include <optional>
#include <string>
#include <utility>

#include "grammar/keywords.h"
#include "host/diagnostic.h"
#include "syntax/attributes.h"
#include "syntax/expressions.h"
#include "syntax/fields.h"
#include "syntax/generics.h"
#include "syntax/ident.h"
#include "syntax/types.h"
#include "syntax/visibility.h"

namespace lv::grammar {

using host::Cursor;
using host::Delim;
using host::Error;
using host::Ok;
using host::Result;
using host::SpanTable;
using host::Status;

namespace {

// What the parse carries from rule to rule besides the cursor.
struct GrammarState {
  SpanTable& spans;
  RuleMap rules;
  // The first token left behind the expression of a mapping. It is reported only
  // when nothing else goes wrong, so it waits here until the end of the input.
  std::optional<Error> mapping_leftover;
};

}  // namespace

// `from(expr)` or `try_from(expr)`, or nothing when neither keyword is next.
//   a -> T ^from(make(x)) = x;
static Result<MapFunc> parse_map_func(Cursor& c, GrammarState& st) {
  MapFunc m;
  // At most one mapping; `from` is tested first.
  if (peek_keyword(c, Keyword::From)) {
    m.kind = MapFunc::Kind::From;
  } else if (peek_keyword(c, Keyword::TryFrom)) {
    m.kind = MapFunc::Kind::TryFrom;
  } else {
    return m;
  }
  LV_CHECK(parse_keyword(c, m.kind == MapFunc::Kind::From ? Keyword::From : Keyword::TryFrom));
  if (!c.is_group(Delim::Paren)) return c.error("expected parentheses");
  Cursor inner = c.enter_group();
  LV_TRY(m.expr, syntax::parse_expr(inner));
  if (!inner.at_end() && !st.mapping_leftover) st.mapping_leftover = inner.unexpected("expected `)`");
  c.advance();
  return m;
}

// The span of a visibility that is present: its first token's span joined to
// its last token's (a restriction group counts as one token, with the group's
// whole span).
static SpanId visibility_span(const TokenBuffer& buf, const syntax::Visibility& vis, SpanTable& spans) {
  TokenIndex first = vis.range.begin;
  TokenIndex last = first;
  for (TokenIndex i = buf.next_tree(first); i.v < vis.range.end.v; i = buf.next_tree(i)) last = i;
  return spans.join(buf[first].span, buf[last].span);
}

// The span of a rule: its visibility joined to its `;`. A rule without
// visibility resolves names at the call site, as generated code always has, but
// stands at its own name joined to its `;` (at the name alone where spans cannot
// be joined), so that what is reported at it points at the rule.
static SpanId rule_span(const TokenBuffer& buf, const syntax::Visibility& vis, const syntax::Ident& name, SpanId semi,
                        SpanTable& spans) {
  if (vis.present()) return spans.join(visibility_span(buf, vis, spans), semi);
  return spans.located(SpanId::call_site(), spans.join(buf[name.token].span, semi));
}

// One rule definition, inserted into st.rules.
//   ^#[doc = "x"] pub name<T> { f: T } -> Out from(f) where T: Clone = a, _b : c;
static Status parse_rule(Cursor& c, GrammarState& st) {
  RuleBody rule;
  LV_TRY(rule.attrs, syntax::parse_outer_attributes(c));
  LV_TRY(rule.vis, syntax::parse_visibility(c));
  LV_TRY(syntax::Ident name, syntax::parse_any_ident(c));
  LV_TRY(rule.generics, syntax::parse_generics(c));
  if (c.is_group(Delim::Brace)) {
    rule.fields.kind = Fields::Kind::Named;
    LV_TRY(rule.fields.named, syntax::parse_named_fields(c));
  }
  LV_CHECK(c.consume_op("->"));
  LV_TRY(rule.ty, syntax::parse_type(c));
  LV_TRY(rule.map_func, parse_map_func(c, st));
  if (c.is_ident("where")) {
    LV_TRY(rule.where_clause, syntax::parse_where_clause(c));
  }
  LV_CHECK(c.consume_op("="));
  LV_TRY(rule.group, parse_rule_group(c));
  SpanId semi = c.span();
  LV_CHECK(c.consume_op(";"));
  rule.span = rule_span(*c.buf, rule.vis, name, semi, st.spans);

  SpanId span = rule.span;
  if (const RuleMap::Entry* first = st.rules.insert(key_of(*c.buf, name), name, std::move(rule))) {
    host::report(host::Diagnostic{
        "cannot have duplicate rules", span, {host::Note{"first definition of rule here", first->body.span}}});
    host::abort_invocation();
  }
  return Ok{};
}

Result<Grammar> parse_grammar(Cursor& c, SpanTable& spans) {
  Grammar g;
  LV_TRY(g.attrs, syntax::parse_outer_attributes(c));
  LV_TRY(g.vis, syntax::parse_visibility(c));
  LV_CHECK(parse_keyword(c, Keyword::Grammar));
  LV_TRY(g.ident, syntax::parse_ident(c));
  LV_CHECK(c.consume_op("<"));
  LV_TRY(g.ty, syntax::parse_type(c));
  LV_CHECK(c.consume_op(">"));
  if (!c.is_group(Delim::Brace)) return c.error("expected curly braces");

  GrammarState st{spans, RuleMap{}, std::nullopt};
  Cursor body = c.enter_group();
  c.advance();
  while (!body.at_end()) LV_CHECK(parse_rule(body, st));
  LV_CHECK(c.expect_end());
  if (st.mapping_leftover) return std::move(*st.mapping_leftover);
  g.rules = std::move(st.rules);
  return g;
}

Result<RuleGroup> parse_rule_group(Cursor& c) {
  RuleGroup group;
  for (;;) {
    LV_TRY(RulePath path, parse_rule_path(c));
    group.paths.push_back(std::move(path));
    // Any `:` separates, also one joint to a second `:`.
    if (!c.is_punct(':')) return group;
    group.separators.push_back(c.index());
    c.advance();
  }
}

Result<RulePath> parse_rule_path(Cursor& c) {
  RulePath path;
  for (;;) {
    LV_TRY(ElementTy element, parse_element(c));
    path.elements.push_back(std::move(element));
    if (!c.is_punct(',')) return path;
    path.separators.push_back(c.index());
    c.advance();
  }
}

Result<ElementTy> parse_element(Cursor& c) {
  ElementTy e;
  // Only the lone `_` marks silence; `_x` is an ordinary identifier.
  if (c.is_ident("_")) {
    e.silent = true;
    e.underscore = c.index();
    c.advance();
  }
  LV_TRY(e.expr, syntax::parse_expr(c));
  return e;
}

}  // namespace lv::grammar
