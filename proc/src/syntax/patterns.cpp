// Patterns, read to find where they end: in closure parameters, `let` of a
// condition and `for`. Struct-pattern bodies and macro invocations are left to
// the compiler as their groups; everything else is parsed. Or-patterns, groups
// and `@` subpatterns recurse under a DepthGuard; chains of `&` are a loop.
#include "syntax/patterns.h"

#include <string>
#include <string_view>

#include "syntax/ident.h"
#include "syntax/operators.h"
#include "syntax/paths.h"

namespace lv::syntax {

using host::Delim;
using host::Token;
using host::TokenKind;

namespace {

// A range pattern may not stand directly after `&` or `box`: `&1..=5` has no
// one reading, the compiler asks for parentheses.
enum class RangeTail : uint8_t { Allowed, Refused };

}  // namespace

static Status parse_alternatives(Cursor& c);
static Status parse_single(Cursor& c, RangeTail tail);

static Error ambiguous_range_error(const Cursor& op) {
  return error_at(op, "the range pattern here has ambiguous interpretation: put it in parentheses");
}

// An identifier that can start a path: not a keyword, or a segment keyword.
static bool at_path_ident(const Cursor& c) {
  if (!c.is_ident()) return false;
  if (c.buf->is_raw(c.index())) return true;
  std::string_view text = c.text();
  if (text == "_") return false;
  return !is_keyword(text) || is_segment_keyword(text);
}

static bool at_path_start(const Cursor& c) {
  if (at_path_ident(c)) return true;
  std::string_view op = peek_operator(c);
  return op == "::" || op == "<" || op == "<<";
}

static bool at_negative_literal(const Cursor& c) {
  if (!c.is_punct('-')) return false;
  const Token* next = c.peek_tree(1);
  return next != nullptr && next->kind == TokenKind::Literal;
}

// Whether the end of a range pattern starts here: a literal, a negative
// literal, a path, an inline const block or an invisible group.
static bool at_range_end(const Cursor& c) {
  if (c.is_literal() || at_negative_literal(c) || at_path_start(c) || c.is_group(Delim::None)) return true;
  if (c.is_ident("true") || c.is_ident("false")) return true;
  if (c.is_ident("const")) {
    const Token* next = c.peek_tree(1);
    return next != nullptr && next->kind == TokenKind::Open && static_cast<Delim>(next->flags) == Delim::Brace;
  }
  return false;
}

// The end of a range pattern. Requires at_range_end(c).
//   1..=^9     'a'..=^'z'     ..=^MAX     ^-5
static Status parse_range_end(Cursor& c) {
  if (at_negative_literal(c)) {
    c.advance_chars(1);
    c.advance();
    return Ok{};
  }
  if (c.is_ident("const")) {
    c.advance();
    c.advance();
    return Ok{};
  }
  if (c.is_literal() || c.is_group(Delim::None) || c.is_ident("true") || c.is_ident("false")) {
    c.advance();
    return Ok{};
  }
  LV_CHECK(parse_path(c, PathStyle::Expr));
  return Ok{};
}

// After a pattern that can begin a range: `..=END`, `..END`, `..` (open), or
// nothing.
static Status parse_range_tail(Cursor& c, RangeTail tail) {
  std::string_view op = peek_operator(c);
  if (op != ".." && op != "..=" && op != "...") return Ok{};
  if (op == "...") return error_at(c, "`...` range patterns are deprecated: use `..=`");
  if (tail == RangeTail::Refused) return ambiguous_range_error(c);
  Cursor op_at = c;
  advance_operator(c, op);
  if (at_range_end(c)) return parse_range_end(c);
  if (op == "..=") return error_at(op_at, "inclusive range with no end: `..=` needs an end");
  return Ok{};
}

// Patterns filling a group: tuple, slice, tuple-struct fields. Each may hold
// its own alternatives; a trailing comma allowed.
//   (^a, ref b, ..)     [^x, .., y]     Some(^A | B)
static Status parse_pattern_list(Cursor& c) {
  Cursor in = c.enter_group();
  while (!in.at_end()) {
    LV_CHECK(parse_alternatives(in));
    if (in.at_end()) break;
    if (!in.is_punct(',')) return in.expected_punct(",");
    in.advance();
  }
  c.advance();
  return Ok{};
}

// `ref`/`mut` were taken; an identifier and an optional `@ subpattern`.
//   ref mut ^b @ 1..=9
static Status parse_binding(Cursor& c) {
  LV_CHECK(parse_ident(c));
  if (peek_operator(c) == "@") {
    c.advance_chars(1);
    return parse_single(c, RangeTail::Allowed);
  }
  return Ok{};
}

// A path pattern and what may follow the path: a macro invocation, a
// tuple-struct list, a struct body (the compiler's), or a range.
//   ^None     ^a::B     ^<T>::C     ^Some(x)     ^S { a, b: 1, .. }     ^m!()
static Status parse_path_pattern(Cursor& c, RangeTail tail) {
  LV_CHECK(parse_path(c, PathStyle::Expr));
  if (peek_operator(c) == "!") {
    c.advance_chars(1);
    if (!c.is_group(Delim::Paren) && !c.is_group(Delim::Bracket) && !c.is_group(Delim::Brace)) {
      return c.error("expected `(`, `[` or `{` after `!` of a macro invocation");
    }
    c.advance();
    return Ok{};
  }
  if (c.is_group(Delim::Paren)) return parse_pattern_list(c);
  if (c.is_group(Delim::Brace)) {
    c.advance();
    return Ok{};
  }
  return parse_range_tail(c, tail);
}

// `&p`, `&mut p`, `&&p`: the run of references is a loop; what they refer to
// is one pattern without a range.
static Status parse_reference(Cursor& c) {
  for (;;) {
    std::string_view op = peek_operator(c);
    if (op != "&" && op != "&&") break;
    advance_operator(c, op);
    if (c.is_ident("mut")) c.advance();
  }
  return parse_single(c, RangeTail::Refused);
}

// One pattern without top-level alternatives.
static Status parse_single(Cursor& c, RangeTail tail) {
  DepthGuard guard(c);
  if (!guard.ok()) return host::too_deep(c);
  if (c.at_end()) return c.error("expected a pattern");
  const Token& t = c.peek();
  switch (t.kind) {
    case TokenKind::Literal:
      c.advance();
      return parse_range_tail(c, tail);
    case TokenKind::Open:
      switch (c.buf->delim(c.index())) {
        case Delim::None:
          // A `$p:pat` fragment passed through `macro_rules!`.
          c.advance();
          return parse_range_tail(c, tail);
        case Delim::Paren:
        case Delim::Bracket:
          return parse_pattern_list(c);
        case Delim::Brace:
          break;
      }
      return c.error("expected a pattern");
    case TokenKind::Punct: {
      std::string_view op = peek_operator(c);
      if (op == "&" || op == "&&") return parse_reference(c);
      if (op == "-") {
        if (!at_negative_literal(c)) return error_at(c, "expected a literal after `-` in a pattern");
        c.advance_chars(1);
        c.advance();
        return parse_range_tail(c, tail);
      }
      if (op == ".." || op == "..=") {
        // `..` alone is the rest of a tuple or slice; with an end it is a
        // range to that end.
        Cursor op_at = c;
        advance_operator(c, op);
        if (!at_range_end(c)) {
          if (op == "..=") return error_at(op_at, "inclusive range with no end: `..=` needs an end");
          return Ok{};
        }
        if (tail == RangeTail::Refused) return ambiguous_range_error(op_at);
        return parse_range_end(c);
      }
      if (op == "...") return error_at(c, "`...` range patterns are deprecated: use `..=`");
      if (op == "::" || op == "<" || op == "<<") return parse_path_pattern(c, tail);
      return c.error("expected a pattern");
    }
    case TokenKind::Close:
      return c.error("expected a pattern");
    case TokenKind::Ident:
      break;
  }
  bool raw = c.buf->is_raw(c.index());
  std::string_view text = c.text();
  if (!raw) {
    if (text == "_") {
      c.advance();
      return Ok{};
    }
    if (text == "ref") {
      c.advance();
      if (c.is_ident("mut")) c.advance();
      return parse_binding(c);
    }
    if (text == "mut") {
      c.advance();
      return parse_binding(c);
    }
    if (text == "box") {
      c.advance();
      return parse_single(c, RangeTail::Refused);
    }
    if (text == "true" || text == "false") {
      c.advance();
      return parse_range_tail(c, tail);
    }
    if (text == "const") {
      c.advance();
      if (!c.is_group(Delim::Brace)) return c.error("expected `{` after `const` in a pattern");
      c.advance();
      return parse_range_tail(c, tail);
    }
    if (is_keyword(text) && !is_segment_keyword(text)) return c.error("expected a pattern");
  }
  // `name @ subpattern` binds; any other identifier starts a path (a lone one
  // is a binding or a unit path, which read the same).
  const Token* next = c.peek_tree(1);
  if (next != nullptr && next->kind == TokenKind::Punct && static_cast<char>(next->a) == '@') {
    return parse_binding(c);
  }
  return parse_path_pattern(c, tail);
}

// Alternatives `a | b | c` with an optional leading `|`.
static Status parse_alternatives(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return host::too_deep(c);
  if (peek_operator(c) == "|") c.advance_chars(1);
  for (;;) {
    LV_CHECK(parse_single(c, RangeTail::Allowed));
    std::string_view op = peek_operator(c);
    if (op == "||") return error_at(c, "unexpected token `||` in pattern: use a single `|` between alternatives");
    if (op != "|") return Ok{};
    c.advance_chars(1);
  }
}

Result<Pattern> parse_pattern(Cursor& c) {
  TokenIndex begin = c.index();
  LV_CHECK(parse_alternatives(c));
  return Pattern{range_from(begin, c)};
}

Result<Pattern> parse_pattern_no_top_alt(Cursor& c) {
  TokenIndex begin = c.index();
  LV_CHECK(parse_single(c, RangeTail::Allowed));
  return Pattern{range_from(begin, c)};
}

void render_pattern(TokenWriter& out, const TokenBuffer& buf, const Pattern& p) { out.copy_range(buf, p.range); }

}  // namespace lv::syntax
