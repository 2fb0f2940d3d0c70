/*
 * Runs source text through the derive input parser and checks what comes back, with GoogleTest.
 * Accepted items are lexed, parsed from a cursor over the whole token buffer and flattened into
 * one line of text, so that a table row can state its expectation as a string; counts and the
 * visibility are compared on their own. Attributes of variants do not appear in that text and have
 * a separate test. Rejected items are paired with the message and position they must give. The
 * parsed item refers to tokens by handle and range, so the buffer has to be at hand whenever a
 * part is turned back into text.
 */
#include "syntax/derive_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/parse_testing.h"

namespace lv::syntax {
namespace {

using testing::InvalidCase;

std::string_view fields_name(FieldsKind k) {
  switch (k) {
    case FieldsKind::Named:
      return "named";
    case FieldsKind::Unnamed:
      return "unnamed";
    case FieldsKind::Unit:
      return "unit";
  }
  // Reached only by a value that is no enumerator. The switch has no `default`, so a compiler that
  // warns about unhandled enumerators points here when a kind is added.
  return "?";
}

std::string_view kind_name(DataKind k) {
  switch (k) {
    case DataKind::Struct:
      return "struct";
    case DataKind::Enum:
      return "enum";
    case DataKind::Union:
      return "union";
  }
  return "?";
}

// The item as `kind name fields`, for an enum `kind name` and then each variant
// as `name:fields` (with `=discriminant` when it has one).
std::string describe(const TokenBuffer& buf, const DeriveInput& d) {
  // The explicit std::string gives `+` an owning left operand; a string_view cannot be joined to a
  // literal.
  std::string s = std::string(kind_name(d.kind)) + " " + testing::token_word(buf, d.ident.token);
  // Structs and unions share `struct_fields`, which the enum branch of the parser leaves at its
  // default, so an enum must go on to its variants.
  if (d.kind != DataKind::Enum) return s + " " + std::string(fields_name(d.struct_fields));
  for (const Variant& v : d.variants) {
    s += " " + testing::token_word(buf, v.ident.token) + ":" + std::string(fields_name(v.fields));
    // The range starts after the `=`, so the sign is put back here: `C { x: T } = 3` becomes
    // `C:named=3`.
    if (v.discriminant) s += "=" + testing::range_text(buf, *v.discriminant);
  }
  return s;
}

TEST(DeriveInputParse, StructsEnumsAndUnions) {
  // The defaults are expectations too: a row that leaves out `attrs` or `vis` demands no
  // attributes or no visibility. Designated initialisers must follow the order of these members.
  struct Case {
    std::string_view input;
    std::string_view item;
    size_t attrs = 0;
    std::string_view vis = "";
    size_t params = 0;
    size_t predicates = 0;
  };
  // Rows cover the places a where clause may stand: before the braces, before the `;` of a unit
  // struct, and after the parentheses of a tuple struct. A doc comment counts as an attribute,
  // hence 2 beside the derive. `<'a, T: Clone + 'a, const N: usize = 3>` gives 3 params, as
  // lifetimes, types and consts share one list. `A()` and `B {}` stay unnamed and named although
  // they hold no fields.
  const Case cases[] = {
      {.input = "struct S;", .item = "struct S unit"},
      {.input = "pub struct S(pub T, U) where T: Clone;", .item = "struct S unnamed", .vis = "pub", .predicates = 1},
      {.input = "struct S<T> where T: Clone { a: T }", .item = "struct S named", .params = 1, .predicates = 1},
      {.input = "struct S<T> where T: Clone, T: Copy;", .item = "struct S unit", .params = 1, .predicates = 2},
      {.input = "#[derive(NamedRule)] /// doc\npub(crate) struct S { }",
       .item = "struct S named",
       .attrs = 2,
       .vis = "pub(crate)"},
      {.input = "struct S<'a, T: Clone + 'a, const N: usize = 3>(&'a [T; N]);",
       .item = "struct S unnamed",
       .params = 3},
      {.input = "struct S(pub (A, B));", .item = "struct S unnamed"},
      {.input = "struct S();", .item = "struct S unnamed"},
      {.input = "struct r#type;", .item = "struct r#type unit"},
      {.input = "enum E {}", .item = "enum E"},
      {.input = "pub enum E<T> where T: Clone { #[a] A, B(T), C { x: T } = 3, D = 1 << 2, }",
       .item = "enum E A:unit B:unnamed C:named=3 D:unit=1 << 2",
       .vis = "pub",
       .params = 1,
       .predicates = 1},
      {.input = "enum E { A(), B {}, pub C, r#match }", .item = "enum E A:unnamed B:named C:unit r#match:unit"},
      {.input = "enum E { A = -1, B = { 2 }, C = X::Y as isize }",
       .item = "enum E A:unit=-1 B:unit={ 2 } C:unit=X::Y as isize"},
      {.input = "union U<'a> { a: &'a u8, b: u32 }", .item = "union U named", .params = 1},
      {.input = "union U<T> where T: Copy { a: T }", .item = "union U named", .params = 1, .predicates = 1},
      {.input = "struct union;", .item = "struct union unit"},
  };
  for (const Case& k : cases) {
    // `p` owns the tokens that the cursor and the ranges in the result refer to, so it must
    // outlive them both.
    testing::Parsed p = testing::lex_for_test(k.input);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    auto r = parse_derive_input(c);
    // ASSERT, since value() below needs a success; a failure here leaves the test and skips the
    // remaining rows.
    ASSERT_TRUE(r.ok()) << "input: " << k.input << "\n" << r.error().message;
    const DeriveInput& d = r.value();
    // Both sides pass through the same normalisation, so a row need not copy the exact token
    // spacing.
    std::string want = testing::normalize(k.item);
    EXPECT_EQ(testing::normalize(describe(p.lexed.tokens, d)), want) << "input: " << k.input;
    EXPECT_EQ(d.attrs.size(), k.attrs) << "input: " << k.input;
    EXPECT_EQ(testing::range_text(p.lexed.tokens, d.vis.range), testing::normalize(k.vis)) << "input: " << k.input;
    EXPECT_EQ(d.generics.params.size(), k.params) << "input: " << k.input;
    EXPECT_EQ(d.where_clause.predicates.size(), k.predicates) << "input: " << k.input;
    // The parser must move the caller's cursor past the item, not just a copy of it.
    EXPECT_TRUE(c.at_end()) << "input: " << k.input;
  }
}

TEST(DeriveInputParse, VariantsKeepTheirAttributes) {
  testing::Parsed p = testing::lex_for_test("enum E { #[a] #[b] A, B }");
  Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
  auto r = parse_derive_input(c);
  ASSERT_TRUE(r.ok());
  // The size is asserted before the indexing below.
  ASSERT_EQ(r.value().variants.size(), 2u);
  EXPECT_EQ(r.value().variants[0].attrs.size(), 2u);
  // Index 1 being `#[b]` shows that source order is kept.
  EXPECT_EQ(testing::range_text(p.lexed.tokens, r.value().variants[0].attrs[1].range), testing::normalize("#[b]"));
  // Attributes belong to the variant they precede: those of `A` must not carry over to `B`.
  EXPECT_TRUE(r.value().variants[1].attrs.empty());
}

TEST(DeriveInputParse, MalformedItemsGiveOneError) {
  // Running out of input at the top level is reported at the call site, but inside a group at its
  // closing delimiter: `enum E { A = }` fails at 1:14, the column of `}`. The alternatives listed
  // depend on how far the parser got: after a where clause only braces or `;` remain, so `where`
  // and parentheses drop out of the message.
  const InvalidCase cases[] = {
      {.input = "",
       .message = "unexpected end of input, expected one of: `struct`, `enum`, `union`",
       .at = "call site"},
      {.input = "fn f() {}", .message = "expected one of: `struct`, `enum`, `union`", .at = "1:1"},
      {.input = "pub trait T {}", .message = "expected one of: `struct`, `enum`, `union`", .at = "1:5"},
      {.input = "#[a] r#struct S;", .message = "expected one of: `struct`, `enum`, `union`", .at = "1:6"},
      {.input = "struct S; x", .message = "unexpected token", .at = "1:11"},
      {.input = "struct S {} ;", .message = "unexpected token", .at = "1:13"},
      {.input = "enum E {} enum F {}", .message = "unexpected token", .at = "1:11"},
      {.input = "struct S",
       .message = "unexpected end of input, expected one of: `where`, curly braces, parentheses, `;`",
       .at = "call site"},
      {.input = "struct S = 1;", .message = "expected one of: `where`, curly braces, parentheses, `;`", .at = "1:10"},
      {.input = "struct S(u8)", .message = "expected `;`", .at = "call site"},
      {.input = "struct S(u8) {}", .message = "expected `;`", .at = "1:14"},
      {.input = "struct S where T: X [u8];", .message = "expected curly braces or `;`", .at = "1:21"},
      // As the compiler reads it: `X(u8)` is a bound with parenthesised arguments.
      {.input = "struct S where T: X (u8) (u8);", .message = "expected curly braces or `;`", .at = "1:26"},
      {.input = "struct S where T: X",
       .message = "unexpected end of input, expected curly braces or `;`",
       .at = "call site"},
      {.input = "struct fn;", .message = "expected identifier, found keyword `fn`", .at = "1:8"},
      {.input = "struct _;", .message = "expected identifier", .at = "1:8"},
      {.input = "struct S<T { }", .message = "expected `>`", .at = "1:12"},
      {.input = "struct S { a: u8, b }", .message = "expected `:`", .at = "1:21"},
      {.input = "enum E;", .message = "expected curly braces", .at = "1:7"},
      {.input = "enum E { A B }", .message = "unexpected token, expected `,`", .at = "1:12"},
      {.input = "enum E { 3 }", .message = "expected identifier", .at = "1:10"},
      {.input = "enum E { A(u8 u8) }", .message = "unexpected token, expected `,`", .at = "1:15"},
      {.input = "enum E { A = }", .message = "unexpected end of input, expected an expression", .at = "1:14"},
      {.input = "enum E { A = 1 2 }", .message = "unexpected token, expected `,`", .at = "1:16"},
      {.input = "union U(u8);", .message = "expected curly braces", .at = "1:8"},
      {.input = "union U;", .message = "expected curly braces", .at = "1:8"},
  };
  for (const InvalidCase& k : cases) testing::expect_invalid(k, [](Cursor& c) { return parse_derive_input(c); });
}

}  // namespace
}  // namespace lv::syntax
