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
using host::TokenRange;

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

// A visibility, refusing what commonly goes wrong right after one: a second
// `pub`, or a restriction that is none (`pub(nonsense)`, which the visibility
// parser leaves behind as a group of its own).
//   ^pub(crate) name -> ...
static Result<syntax::Visibility> parse_item_visibility(Cursor& c) {
  LV_TRY(syntax::Visibility vis, syntax::parse_visibility(c));
  if (!vis.present()) return vis;
  if (c.is_ident("pub")) return syntax::error_at(c, "unexpected second `pub`: a visibility is written once");
  const bool bare_pub = vis.range.end.v == vis.range.begin.v + 1 && c.buf->text(vis.range.begin) == "pub";
  if (bare_pub && c.is_group(Delim::Paren)) {
    return syntax::error_at(
        c, "incorrect visibility restriction: expected `pub(crate)`, `pub(self)`, `pub(super)` or `pub(in path)`");
  }
  return vis;
}

// A keyword where a name is due: an error that says how the name can be
// written, or nothing when the next token is no keyword. `what` names what is
// being named ("a rule").
//   grammar ^type<str> {}
static std::optional<Error> keyword_as_name(const Cursor& c, std::string_view what) {
  if (!c.is_ident() || c.buf->is_raw(c.index())) return std::nullopt;
  const std::string word(c.text());
  if (!syntax::is_keyword(word)) return std::nullopt;
  std::string message = "expected identifier, found keyword `" + word + "`";
  // Path keywords have no raw form.
  if (word == "self" || word == "Self" || word == "super" || word == "crate") {
    message += ", which cannot name " + std::string(what);
  } else {
    message += ": " + std::string(what) + " named `" + word + "` is written `r#" + word + "`";
  }
  return syntax::error_at(c, std::move(message));
}

// Whether the tokens at `c` read as the start of a rule definition (or the rule
// list ends there): attributes, a visibility, or a name followed by `->`,
// generics or fields.
static bool at_rule_start(const Cursor& c) {
  if (c.at_end() || c.is_punct('#') || c.is_ident("pub")) return true;
  if (!c.is_ident()) return false;
  Cursor after = c;
  after.advance();
  return after.is_op("->") || after.is_punct('<') || after.is_group(Delim::Brace);
}

// Whether an element holds a `|` of its own (not `||`, `|=` or a closure's),
// as when `|` is taken for the separator of alternatives.
static bool holds_bar(const TokenBuffer& buf, const ElementTy& e) {
  const TokenRange r = e.expr.range;
  if (r.empty() || (buf[r.begin].kind == host::TokenKind::Punct && buf.punct(r.begin) == '|') ||
      (buf[r.begin].kind == host::TokenKind::Ident && buf.text(r.begin) == "move")) {
    return false;
  }
  for (TokenIndex i = r.begin; i.v < r.end.v; i = buf.next_tree(i)) {
    if (buf[i].kind != host::TokenKind::Punct || buf.punct(i) != '|' || buf.joint(i)) continue;
    const TokenIndex before{i.v - 1};
    if (buf[before].kind == host::TokenKind::Punct && buf.punct(before) == '|' && buf.joint(before)) continue;
    return true;
  }
  return false;
}

// A `;` is missing after the body of `name`. When the next rule or the end of
// the list follows, the error stands after the last token of the rule, where
// the `;` belongs; otherwise at the token that does not fit, with a hint when
// the last element holds a `|`.
static Error missing_semicolon(const Cursor& c, const syntax::Ident& name, const RuleGroup& group) {
  const TokenBuffer& buf = *c.buf;
  if (at_rule_start(c)) {
    const SpanId last = buf[TokenIndex{c.pos - 1}].span;
    return Error{"expected `;` after this, to end the rule `" + key_of(buf, name) + "`", last, last};
  }
  Error e = c.expected_punct(";");
  if (holds_bar(buf, group.paths.back().elements.back())) e.message += "; alternatives are separated by `:`, not `|`";
  return e;
}

// Whether `i` is a character or string literal: one that no `|` can combine.
static bool is_text_literal(const TokenBuffer& buf, TokenIndex i) {
  if (buf[i].kind != host::TokenKind::Literal) return false;
  const std::string_view text = buf.text(i);
  return !text.empty() && (text.front() == '\'' || text.find('"') != std::string_view::npos);
}

// An element that is character or string literals joined by `|` (`'a' | 'b'`)
// was meant as alternatives: no `|` of two such literals compiles.
//   R -> char = 'a' ^| 'b';
static Status check_literal_bars(const TokenBuffer& buf, const ElementTy& e) {
  const TokenRange r = e.expr.range;
  if (!is_text_literal(buf, r.begin)) return Ok{};
  TokenIndex first_bar{0};
  bool bars = false;
  for (TokenIndex i = buf.next_tree(r.begin); i.v < r.end.v; i = TokenIndex{i.v + 2}) {
    const bool bar = buf[i].kind == host::TokenKind::Punct && buf.punct(i) == '|' && !buf.joint(i);
    if (!bar || i.v + 1 >= r.end.v || !is_text_literal(buf, TokenIndex{i.v + 1})) return Ok{};
    if (!bars) first_bar = i;
    bars = true;
  }
  if (!bars) return Ok{};
  const SpanId at = buf[first_bar].span;
  return Error{"unexpected `|`: alternatives are separated by `:`", at, at};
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
  LV_TRY(rule.vis, parse_item_visibility(c));
  // A rule's name becomes a type's: a keyword cannot be one.
  if (std::optional<Error> keyword = keyword_as_name(c, "a rule")) return std::move(*keyword);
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
  if (!c.is_op(";")) return missing_semicolon(c, name, rule.group);
  for (const RulePath& path : rule.group.paths) {
    for (const ElementTy& element : path.elements) LV_CHECK(check_literal_bars(*c.buf, element));
  }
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
  LV_TRY(g.vis, parse_item_visibility(c));
  LV_CHECK(parse_keyword(c, Keyword::Grammar));
  if (std::optional<Error> keyword = keyword_as_name(c, "a grammar")) return std::move(*keyword);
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
