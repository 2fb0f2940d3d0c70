#include "syntax/paths.h"

#include "syntax/expressions.h"
#include "syntax/ident.h"
#include "syntax/types.h"

namespace lv::syntax {

using host::Delim;

bool is_segment_keyword(std::string_view text) {
  return text == "self" || text == "Self" || text == "super" || text == "crate";
}

// `<` that opens generic arguments: not the start of `<=` or `<<=`, which the
// compiler reads as operators after a type (`x as u8 <= y`).
static bool at_args_open(const Cursor& c) { return c.is_punct('<') && !c.is_op("<=") && !c.is_op("<<="); }

// `::` followed by `<` opening generic arguments.
static bool at_turbofish(const Cursor& c) {
  if (!c.is_op("::")) return false;
  Cursor after = c;
  after.advance_chars(2);
  return at_args_open(after);
}

// `::` followed by a parenthesised argument list (`Fn::(u8)`, type paths only).
static bool at_colon_paren(const Cursor& c) {
  if (!c.is_op("::")) return false;
  Cursor after = c;
  after.advance_chars(2);
  return after.is_group(Delim::Paren);
}

// The identifier of one segment.
static Status parse_segment_ident(Cursor& c, bool& keyword) {
  keyword = false;
  if (c.is_ident() && !c.buf->is_raw(c.index()) && is_segment_keyword(c.text())) {
    keyword = true;
    c.advance();
    return Ok{};
  }
  LV_CHECK(parse_ident(c));
  return Ok{};
}

// `(A, B) -> C` after a segment of a type path. The return type stops before
// `+`: `dyn Fn() -> u8 + Send` bounds the trait object.
static Status parse_paren_args(Cursor& c) {
  Cursor in = c.enter_group();
  while (!in.at_end()) {
    LV_CHECK(parse_type(in));
    if (in.at_end()) break;
    if (!in.is_punct(',')) return in.unexpected("expected `,`");
    in.advance();
  }
  c.advance();
  if (c.is_op("->")) {
    c.advance_chars(2);
    LV_CHECK(parse_type_no_plus(c));
  }
  return Ok{};
}

// One segment: its identifier and the arguments the style allows.
//   std::vec::^Vec<u8>     ^Fn(u8) -> bool     ^iter::<u8>
static Status parse_segment(Cursor& c, PathStyle style, PathShape& shape) {
  bool keyword = false;
  LV_CHECK(parse_segment_ident(c, keyword));
  if (shape.segments == 0 && !shape.qualified) shape.keyword_first = keyword;
  ++shape.segments;
  if (style == PathStyle::Mod) return Ok{};
  if (style == PathStyle::Type && at_args_open(c)) {
    shape.generic_args = true;
    return parse_generic_args(c);
  }
  if (at_turbofish(c)) {
    shape.generic_args = true;
    c.advance_chars(2);
    return parse_generic_args(c);
  }
  if (style == PathStyle::Type && (c.is_group(Delim::Paren) || at_colon_paren(c))) {
    shape.generic_args = true;
    shape.paren_args = true;
    if (c.is_op("::")) c.advance_chars(2);
    return parse_paren_args(c);
  }
  return Ok{};
}

// `<T>` or `<T as Trait>` before the `::` of a qualified path.
//   ^<Vec<T> as IntoIterator>::Item
static Status parse_qself(Cursor& c) {
  c.advance_chars(1);
  LV_CHECK(parse_type(c));
  if (c.is_ident("as")) {
    c.advance();
    LV_CHECK(parse_path(c, PathStyle::Type));
  }
  if (!c.is_punct('>')) return c.expected_punct(">");
  c.advance_chars(1);
  if (!c.is_op("::")) return c.expected_punct("::");
  return Ok{};
}

Result<Path> parse_path(Cursor& c, PathStyle style, PathShape& shape) {
  DepthGuard guard(c);
  if (!guard.ok()) return host::too_deep(c);
  shape = PathShape{};
  TokenIndex begin = c.index();
  if (style != PathStyle::Mod && c.is_punct('<')) {
    LV_CHECK(parse_qself(c));
    shape.qualified = true;
  } else {
    if (c.is_op("::")) {
      shape.leading_colon = true;
      c.advance_chars(2);
    }
    LV_CHECK(parse_segment(c, style, shape));
  }
  // Every further segment follows a `::`; a `::` that opened arguments was taken
  // by the segment before.
  while (c.is_op("::")) {
    c.advance_chars(2);
    LV_CHECK(parse_segment(c, style, shape));
  }
  return Path{range_from(begin, c)};
}

Result<Path> parse_path(Cursor& c, PathStyle style) {
  PathShape shape;
  return parse_path(c, style, shape);
}

// The value of a binding or a const argument that is not a type: a literal, a
// negated literal, `true`/`false` or a block. Returns false, consuming nothing,
// when the next tokens are none of these.
static bool skip_const_arg(Cursor& c) {
  if (c.is_literal() || c.is_ident("true") || c.is_ident("false") || c.is_group(Delim::Brace)) {
    c.advance();
    return true;
  }
  if (c.is_punct('-')) {
    const host::Token* next = c.peek_tree(1);
    if (next != nullptr && next->kind == host::TokenKind::Literal) {
      c.advance_chars(2);
      return true;
    }
  }
  return false;
}

// An argument passed through a macro variable: an invisible group holding a
// type (`$t:ty`) or, failing that, a const argument (`$n:expr`, `$l:literal`).
// The error is the type's, types being what such groups mostly hold.
static Status parse_invisible_arg(Cursor& c) {
  Cursor as_type = c;
  auto ty = parse_type(as_type);
  if (ty.ok()) {
    c = as_type;
    return Ok{};
  }
  Cursor in = c.enter_group();
  if (in.at_end() || !parse_expr(in).ok() || !in.at_end()) return std::move(ty).error();
  c.advance();
  return Ok{};
}

// One argument of a generic argument list.
//   Vec<^'a, ^T, ^3, ^{ N }, ^Item = u8, ^Item<'b>: Clone>
static Status parse_generic_arg(Cursor& c) {
  if (c.is_lifetime()) {
    LV_CHECK(parse_lifetime(c));
    return Ok{};
  }
  if (skip_const_arg(c)) return Ok{};
  if (c.is_group(Delim::None)) return parse_invisible_arg(c);
  TypeForm form = TypeForm::Other;
  LV_CHECK(parse_type(c, form));
  // A binding or constraint names an associated item: one plain segment.
  if (form != TypeForm::SimpleSegment) return Ok{};
  if (c.is_punct('=') && !c.is_op("==")) {
    c.advance_chars(1);
    if (skip_const_arg(c)) return Ok{};
    LV_CHECK(parse_type(c));
    return Ok{};
  }
  if (c.is_punct(':') && !c.is_op("::")) {
    c.advance_chars(1);
    return parse_bounds(c);
  }
  return Ok{};
}

Status parse_generic_args(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return host::too_deep(c);
  if (!c.is_punct('<')) return c.expected_punct("<");
  c.advance_chars(1);
  while (!c.is_punct('>')) {
    LV_CHECK(parse_generic_arg(c));
    if (!c.is_punct(',')) break;
    c.advance_chars(1);
  }
  if (!c.is_punct('>')) return c.expected_punct(">");
  c.advance_chars(1);
  return Ok{};
}

}  // namespace lv::syntax
