/*
 * Checks the field-list parsers against tables of accepted and rejected inputs, and the renderer
 * against one braced list. An accepted input is lexed and parsed, each field is flattened to a
 * line of text, and the lines are compared with the expected ones, along with the tokens left
 * after the group. Rejected inputs are matched by message and position.
 */
#include "syntax/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/parse_testing.h"

namespace lv::syntax {
namespace {

using testing::InvalidCase;

// A field as `[attrs] vis name : type ,`, each part only when present.
template <class Field>
std::string describe(const TokenBuffer& buf, const Field& f) {
  std::vector<std::string> parts;
  // The extra brackets mark the attribute part, so a field with `#[a]` is described as starting
  // with `[#[a]]`.
  if (!f.attrs.empty()) parts.push_back("[" + testing::range_text(buf, f.attrs) + "]");
  // An empty invisible group still occupies a token, so the range for `$[] b` is not empty and
  // `$[]` appears in the text.
  if (!f.vis.empty()) parts.push_back(testing::range_text(buf, f.vis));
  // Chosen at compile time by whether the field type has a name, which lets one template serve
  // both field structs.
  if constexpr (requires { f.name; }) {
    // The end of a range is exclusive, so a name held as one token, `r#type` included, spans from
    // its index to the next.
    parts.push_back(testing::range_text(buf, TokenRange{f.name.token, TokenIndex{f.name.token.v + 1}}));
    parts.emplace_back(":");
  }
  parts.push_back(testing::range_text(buf, f.ty.range));
  if (f.comma) parts.emplace_back(",");
  std::string s;
  for (const std::string& part : parts) s += (s.empty() ? "" : " ") + part;
  return s;
}

// An accepted input, its fields in `describe` form and in source order, and the text that must
// remain after the group.
struct Case {
  std::string_view input;
  std::vector<std::string_view> fields;
  std::string_view rest = "";
};

// The parser is passed in so both list kinds share these checks. The token buffer in `p` must
// outlive the result, whose fields hold only positions in it.
template <class Parse>
void check_fields(const Case& k, Parse parse) {
  testing::Parsed p = testing::lex_for_test(k.input);
  Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
  auto r = parse(c);
  // A failed assertion returns from this helper only, so the caller's loop still goes on to the
  // next case.
  ASSERT_TRUE(r.ok()) << "input: " << k.input << "\n" << r.error().message;
  // Each input starts with its group, hence index 0.
  EXPECT_EQ(r.value().group, TokenIndex{0}) << "input: " << k.input;
  std::vector<std::string> got, want;
  for (const auto& f : r.value().fields) got.push_back(describe(p.lexed.tokens, f));
  for (std::string_view w : k.fields) want.push_back(testing::normalize(w));
  EXPECT_EQ(got, want) << "input: " << k.input;
  // Shows that the parser stepped over exactly one group: for `{ ... } rest` the cursor must stand
  // at `rest`.
  EXPECT_EQ(testing::flat_text(p.lexed.tokens, c.pos, c.end), testing::normalize(k.rest)) << "input: " << k.input;
}

TEST(FieldsParse, NamedFields) {
  const Case cases[] = {
      {.input = "{ #[a] pub x: u8, pub(crate) y: Vec<T>, r#type: (), }",
       .fields = {"[#[a]] pub x : u8 ,", "pub(crate) y : Vec<T> ,", "r#type : () ,"}},
      {.input = "{ a: impl Fn() -> u8 + Send, b: [u8; 4] } rest",
       .fields = {"a : impl Fn() -> u8 + Send ,", "b : [u8; 4]"},
       .rest = "rest"},
      {.input = "{ pub (crate) a: u8 }", .fields = {"pub (crate) a : u8"}},
      {.input = "{}", .fields = {}},
      // Macro variables: `$v:vis` and `$t:ty` arrive as invisible groups.
      {.input = "{ $[pub] a: $[u8], $[] b: $[(u8, u16)] }", .fields = {"$[pub] a : $[u8] ,", "$[] b : $[(u8, u16)]"}},
  };
  for (const Case& k : cases) check_fields(k, [](Cursor& c) { return parse_named_fields(c); });
  // Positions are line and column, counted from 1. When a group's contents run out, the error
  // points at its closing delimiter: `{ a: }` reports 1:6, the brace. Wholly empty input has no
  // token to point at and reports the call site.
  const InvalidCase invalid[] = {
      {.input = "(a: u8)", .message = "expected curly braces", .at = "1:1"},
      {.input = "", .message = "unexpected end of input, expected curly braces", .at = "call site"},
      {.input = "{ a u8 }", .message = "expected `:`", .at = "1:5"},
      {.input = "{ a::b: u8 }", .message = "expected `:`", .at = "1:4"},
      {.input = "{ a: u8 b: u8 }", .message = "unexpected token, expected `,`", .at = "1:9"},
      {.input = "{ fn: u8 }", .message = "expected identifier, found keyword `fn`", .at = "1:3"},
      {.input = "{ a: }", .message = "unexpected end of input, expected type", .at = "1:6"},
      {.input = "{ , }", .message = "expected identifier", .at = "1:3"},
      {.input = "{ a: u8,, }", .message = "expected identifier", .at = "1:9"},
      {.input = "{ pub(in) a: u8 }", .message = "unexpected end of input, expected identifier", .at = "1:9"},
  };
  for (const InvalidCase& k : invalid) testing::expect_invalid(k, [](Cursor& c) { return parse_named_fields(c); });
}

TEST(FieldsParse, UnnamedFields) {
  // The joined text does not show where visibility ends and the type begins. Success itself proves
  // the split: had `(A, B)` been taken as part of the visibility, no type would be left before the
  // comma and parsing would fail.
  const Case cases[] = {
      {.input = "(pub u8, #[a] T, pub (A, B), pub(crate) C,)",
       .fields = {"pub u8 ,", "[#[a]] T ,", "pub (A, B) ,", "pub(crate) C ,"}},
      {.input = "(pub (crate::A)) where", .fields = {"pub (crate::A)"}, .rest = "where"},
      {.input = "()", .fields = {}},
      {.input = "($[pub] $[u8], $[] u16, $[Vec<u8>])", .fields = {"$[pub] $[u8] ,", "$[] u16 ,", "$[Vec<u8>]"}},
  };
  for (const Case& k : cases) check_fields(k, [](Cursor& c) { return parse_unnamed_fields(c); });
  const InvalidCase invalid[] = {
      {.input = "{}", .message = "expected parentheses", .at = "1:1"},
      {.input = "(u8 u16)", .message = "unexpected token, expected `,`", .at = "1:5"},
      {.input = "(pub)", .message = "unexpected end of input, expected type", .at = "1:5"},
      {.input = "(a: u8)", .message = "unexpected token, expected `,`", .at = "1:3"},
  };
  for (const InvalidCase& k : invalid) testing::expect_invalid(k, [](Cursor& c) { return parse_unnamed_fields(c); });
}

TEST(FieldsRender, NamedFieldsRenderAsTheirGroup) {
  testing::Parsed p = testing::lex_for_test("{ a: u8 } x");
  Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
  auto r = parse_named_fields(c);
  ASSERT_TRUE(r.ok());
  TokenWriter out;
  render_named_fields(out, r.value());
  // The group counts as one output token however many fields it holds, and the `x` after it must
  // not be written.
  ASSERT_EQ(out.tokens().size(), 1u);
  EXPECT_EQ(out.tokens()[0].kind, host::OutKind::Copy);
  EXPECT_EQ(out.tokens()[0].a, 0u);
}

}  // namespace
}  // namespace lv::syntax
