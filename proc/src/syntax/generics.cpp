#include "syntax/generics.h"

#include "syntax/attributes.h"
#include "syntax/expressions.h"
#include "syntax/ident.h"
#include "syntax/lookahead.h"
#include "syntax/paths.h"
#include "syntax/types.h"

namespace lv::syntax {

using host::Delim;
using host::Spacing;

// `'b + 'c` after a lifetime's `:` (possibly empty, a trailing `+` allowed).
static Status parse_lifetime_bounds(Cursor& c) {
  while (c.is_lifetime()) {
    LV_CHECK(parse_lifetime(c));
    if (!c.is_punct('+')) break;
    c.advance_chars(1);
  }
  return Ok{};
}

static bool at_single_colon(const Cursor& c) { return c.is_punct(':') && !c.is_op("::"); }
static bool at_single_eq(const Cursor& c) { return c.is_punct('=') && !c.is_op("==") && !c.is_op("=>"); }

// The default of a const parameter: a literal, a negated literal, a block or a
// path (the compiler accepts nothing else there).
//   const N: usize = ^3   = ^-1   = ^{ M + 1 }   = ^M
static Status parse_const_default(Cursor& c) {
  if (c.is_group(Delim::None)) {
    // A macro variable (`$n:expr`, `$l:literal`): one expression inside.
    Cursor in = c.enter_group();
    LV_CHECK(parse_expr(in));
    LV_CHECK(in.expect_end());
    c.advance();
    return Ok{};
  }
  if (c.is_literal() || c.is_ident("true") || c.is_ident("false") || c.is_group(Delim::Brace)) {
    c.advance();
    return Ok{};
  }
  if (c.is_punct('-')) {
    const host::Token* next = c.peek_tree(1);
    if (next == nullptr || next->kind != host::TokenKind::Literal) {
      Cursor after = c;
      after.advance_chars(1);
      return after.error("expected literal");
    }
    c.advance_chars(2);
    return Ok{};
  }
  if (c.is_ident() || c.is_op("::")) {
    LV_CHECK(parse_path(c, PathStyle::Expr));
    return Ok{};
  }
  return c.error("expected a literal, a block or a path");
}

// One parameter after its attributes.
//   <^'a: 'b, ^T: Clone = u8, ^const N: usize = 3>
static Status parse_generic_param(Cursor& c, GenericParam& p) {
  if (c.is_lifetime()) {
    p.kind = GenericParamKind::Lifetime;
    TokenIndex begin = c.index();
    LV_CHECK(parse_lifetime(c));
    p.name = range_from(begin, c);
    if (at_single_colon(c)) {
      p.colon = c.index();
      c.advance_chars(1);
      TokenIndex b = c.index();
      LV_CHECK(parse_lifetime_bounds(c));
      p.bounds = range_from(b, c);
    }
    return Ok{};
  }
  if (c.is_ident("const")) {
    p.kind = GenericParamKind::Const;
    p.const_kw = c.index();
    c.advance();
    TokenIndex begin = c.index();
    LV_CHECK(parse_ident(c));
    p.name = range_from(begin, c);
    if (!at_single_colon(c)) return c.expected_punct(":");
    p.colon = c.index();
    c.advance_chars(1);
    LV_TRY(Type ty, parse_type(c));
    p.bounds = ty.range;
    if (at_single_eq(c)) {
      p.eq = c.index();
      c.advance_chars(1);
      TokenIndex b = c.index();
      LV_CHECK(parse_const_default(c));
      p.default_value = range_from(b, c);
    }
    return Ok{};
  }
  if (!c.is_ident()) {
    Lookahead la(c);
    la.lifetime();
    la.keyword("const");
    la.other(false, "identifier");
    return la.error();
  }
  p.kind = GenericParamKind::Type;
  TokenIndex begin = c.index();
  LV_CHECK(parse_ident(c));
  p.name = range_from(begin, c);
  if (at_single_colon(c)) {
    p.colon = c.index();
    c.advance_chars(1);
    TokenIndex b = c.index();
    LV_CHECK(parse_bounds(c));
    p.bounds = range_from(b, c);
  }
  if (at_single_eq(c)) {
    p.eq = c.index();
    c.advance_chars(1);
    LV_TRY(Type ty, parse_type(c));
    p.default_value = ty.range;
  }
  return Ok{};
}

Result<Generics> parse_generics(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return host::too_deep(c);
  Generics g;
  if (!c.is_punct('<')) return g;
  g.lt = c.index();
  c.advance_chars(1);
  while (!c.is_punct('>')) {
    GenericParam p;
    TokenIndex attrs_begin = c.index();
    LV_CHECK(parse_outer_attributes(c));
    p.attrs = range_from(attrs_begin, c);
    LV_CHECK(parse_generic_param(c, p));
    bool more = c.is_punct(',');
    if (more) {
      p.comma = c.index();
      c.advance_chars(1);
    }
    g.params.push_back(std::move(p));
    if (!more) break;
  }
  if (!c.is_punct('>')) return c.expected_punct(">");
  g.gt = c.index();
  c.advance_chars(1);
  return g;
}

// One predicate: `'a: 'b + 'c` or `for<'x> Type: Bounds`.
//   where ^Vec<T>: Debug, ^'a: 'b, ^for<'x> &'x T: Copy
static Status parse_where_predicate(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return host::too_deep(c);
  if (c.is_lifetime()) {
    LV_CHECK(parse_lifetime(c));
    if (!at_single_colon(c)) return c.expected_punct(":");
    c.advance_chars(1);
    return parse_lifetime_bounds(c);
  }
  if (c.is_ident("for")) LV_CHECK(parse_for_lifetimes(c));
  LV_CHECK(parse_type(c));
  if (!at_single_colon(c)) return c.expected_punct(":");
  c.advance_chars(1);
  return parse_bounds(c);
}

// The end of the predicates: `{`, `;`, `=` or the end of the scope.
static bool at_where_end(const Cursor& c) {
  return c.at_end() || c.is_group(Delim::Brace) || c.is_punct(';') || at_single_eq(c);
}

Result<WhereClause> parse_where_clause(Cursor& c) {
  WhereClause w;
  if (!c.is_ident("where")) return w;
  w.where_kw = c.index();
  c.advance();
  while (!at_where_end(c)) {
    WherePredicate pred;
    TokenIndex begin = c.index();
    LV_CHECK(parse_where_predicate(c));
    pred.range = range_from(begin, c);
    bool more = c.is_punct(',');
    if (more) {
      pred.comma = c.index();
      c.advance_chars(1);
    }
    w.predicates.push_back(pred);
    if (!more) break;
  }
  return w;
}

// The brackets and commas of a list are written fresh, alone, with the span of
// the token written in the input (the call site for one supplied): the printed
// order differs from the written one, so an input token's jointness, which
// speaks of the token after it there, must not carry over (a `>` joint to a
// following `=` would read as `>=`).
static void render_punct(TokenWriter& out, const TokenBuffer& buf, char ch, std::optional<TokenIndex> written) {
  out.punct(ch, Spacing::Alone, written ? buf[*written].span : SpanId::call_site());
}

static void render_comma(TokenWriter& out, const TokenBuffer& buf, const GenericParam& p) {
  if (p.has_comma()) render_punct(out, buf, ',', p.comma);
}

static void render_name(TokenWriter& out, const TokenBuffer& buf, const GenericParam& p) {
  if (p.fresh_name) {
    if (p.kind == GenericParamKind::Lifetime) {
      out.lifetime(*p.fresh_name, p.fresh_span);
    } else {
      out.ident(*p.fresh_name, p.fresh_span);
    }
    return;
  }
  out.copy_range(buf, p.name);
}

static void render_param(TokenWriter& out, const TokenBuffer& buf, const GenericParam& p, Defaults defaults) {
  out.copy_range(buf, p.attrs);
  if (p.const_kw) out.copy(*p.const_kw);
  render_name(out, buf, p);
  if (p.colon) out.copy(*p.colon);
  out.copy_range(buf, p.bounds);
  if (defaults == Defaults::Keep && p.eq) {
    out.copy(*p.eq);
    out.copy_range(buf, p.default_value);
  }
}

void render_generic_list(TokenWriter& out, const TokenBuffer& buf, const Generics& g, Defaults defaults) {
  if (g.params.empty()) return;
  render_punct(out, buf, '<', g.lt);
  const GenericParam* last_lifetime = nullptr;
  for (const GenericParam& p : g.params) {
    if (p.kind != GenericParamKind::Lifetime) continue;
    render_param(out, buf, p, defaults);
    render_comma(out, buf, p);
    last_lifetime = &p;
  }
  bool first_other = true;
  for (const GenericParam& p : g.params) {
    if (p.kind == GenericParamKind::Lifetime) continue;
    if (first_other && last_lifetime != nullptr && !last_lifetime->has_comma()) {
      render_punct(out, buf, ',', std::nullopt);
    }
    first_other = false;
    render_param(out, buf, p, defaults);
    render_comma(out, buf, p);
  }
  render_punct(out, buf, '>', g.gt);
}

void render_impl_generics(TokenWriter& out, const TokenBuffer& buf, const Generics& g) {
  render_generic_list(out, buf, g, Defaults::Drop);
}

void render_type_generics(TokenWriter& out, const TokenBuffer& buf, const Generics& g) {
  if (g.params.empty()) return;
  render_punct(out, buf, '<', g.lt);
  bool first = true;
  const GenericParam* prev = nullptr;
  auto name = [&](const GenericParam& p) {
    if (!first) {
      // The separator has the span of the comma written after the previous
      // name, when it has one.
      render_punct(out, buf, ',', prev->comma);
    }
    first = false;
    prev = &p;
    render_name(out, buf, p);
  };
  for (const GenericParam& p : g.params) {
    if (p.kind == GenericParamKind::Lifetime) name(p);
  }
  for (const GenericParam& p : g.params) {
    if (p.kind != GenericParamKind::Lifetime) name(p);
  }
  render_punct(out, buf, '>', g.gt);
}

void render_where_clause(TokenWriter& out, const TokenBuffer& buf, const WhereClause& w) {
  if (!w.has_predicates()) return;
  if (w.where_kw) {
    out.copy(*w.where_kw);
  } else {
    out.ident("where", SpanId::call_site());
  }
  for (const WherePredicate& p : w.predicates) {
    out.copy_range(buf, p.range);
    if (p.comma) out.copy(*p.comma);
  }
}

}  // namespace lv::syntax
