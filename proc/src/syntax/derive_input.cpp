#include "syntax/derive_input.h"

#include "syntax/expressions.h"
#include "syntax/fields.h"
#include "syntax/lookahead.h"

namespace lv::syntax {

using host::Delim;

// The fields of a struct after its generics, with the where clause where each
// form has it: `S where T: X { .. }`, `S(T) where T: X;`, `S where T: X;`.
//   struct S<T> ^where T: Clone { a: T }
static Status parse_struct_body(Cursor& c, DeriveInput& d) {
  Lookahead la(c);
  if (la.keyword("where")) {
    LV_TRY(d.where_clause, parse_where_clause(c));
    Lookahead after(c);
    if (after.group(Delim::Brace)) {
      LV_CHECK(parse_named_fields(c));
      d.struct_fields = FieldsKind::Named;
      return Ok{};
    }
    if (!after.punct(';')) return after.error();
    c.advance_chars(1);
    d.struct_fields = FieldsKind::Unit;
    return Ok{};
  }
  if (la.group(Delim::Brace)) {
    LV_CHECK(parse_named_fields(c));
    d.struct_fields = FieldsKind::Named;
    return Ok{};
  }
  if (la.group(Delim::Paren)) {
    LV_CHECK(parse_unnamed_fields(c));
    d.struct_fields = FieldsKind::Unnamed;
    LV_TRY(d.where_clause, parse_where_clause(c));
    if (!c.is_punct(';')) return c.expected_punct(";");
    c.advance_chars(1);
    return Ok{};
  }
  if (la.punct(';')) {
    c.advance_chars(1);
    d.struct_fields = FieldsKind::Unit;
    return Ok{};
  }
  return la.error();
}

// One variant: attributes, a visibility (the compiler rejects it later, so it
// is read and ignored), the name, the fields, an optional discriminant.
//   enum E { ^#[a] A, ^B(u8), ^C { x: u8 }, ^D = 1 << 3 }
static Result<Variant> parse_variant(Cursor& c) {
  Variant v;
  LV_TRY(v.attrs, parse_outer_attributes(c));
  LV_CHECK(parse_visibility(c));
  LV_TRY(v.ident, parse_ident(c));
  if (c.is_group(Delim::Brace)) {
    LV_CHECK(parse_named_fields(c));
    v.fields = FieldsKind::Named;
  } else if (c.is_group(Delim::Paren)) {
    LV_CHECK(parse_unnamed_fields(c));
    v.fields = FieldsKind::Unnamed;
  }
  if (c.is_punct('=') && !c.is_op("==") && !c.is_op("=>")) {
    c.advance_chars(1);
    LV_TRY(Expr e, parse_expr(c));
    v.discriminant = e.range;
  }
  return v;
}

static Status parse_enum_body(Cursor& c, DeriveInput& d) {
  LV_TRY(d.where_clause, parse_where_clause(c));
  if (!c.is_group(Delim::Brace)) return c.error("expected curly braces");
  Cursor in = c.enter_group();
  while (!in.at_end()) {
    LV_TRY(Variant v, parse_variant(in));
    d.variants.push_back(std::move(v));
    if (in.at_end()) break;
    if (!in.is_punct(',')) return in.unexpected("expected `,`");
    in.advance_chars(1);
  }
  c.advance();
  return Ok{};
}

static Status parse_union_body(Cursor& c, DeriveInput& d) {
  LV_TRY(d.where_clause, parse_where_clause(c));
  LV_CHECK(parse_named_fields(c));
  d.struct_fields = FieldsKind::Named;
  return Ok{};
}

Result<DeriveInput> parse_derive_input(Cursor& c) {
  DeriveInput d;
  LV_TRY(d.attrs, parse_outer_attributes(c));
  LV_TRY(d.vis, parse_visibility(c));
  Lookahead la(c);
  if (la.keyword("struct")) {
    d.kind = DataKind::Struct;
  } else if (la.keyword("enum")) {
    d.kind = DataKind::Enum;
  } else if (la.keyword("union")) {
    d.kind = DataKind::Union;
  } else {
    return la.error();
  }
  c.advance();
  LV_TRY(d.ident, parse_ident(c));
  LV_TRY(d.generics, parse_generics(c));
  switch (d.kind) {
    case DataKind::Struct:
      LV_CHECK(parse_struct_body(c, d));
      break;
    case DataKind::Enum:
      LV_CHECK(parse_enum_body(c, d));
      break;
    case DataKind::Union:
      LV_CHECK(parse_union_body(c, d));
      break;
  }
  LV_CHECK(c.expect_end());
  return d;
}

}  // namespace lv::syntax
