/*
 * Runs parse_outer_attributes over lexed snippets and checks which tokens each attribute covers,
 * where the cursor stops, and the message and position of the error for malformed input. A last
 * test passes the parsed ranges to render_attributes and compares the tokens written. In the
 * snippets, `$[...]` stands for an invisible group, the form in which a macro variable arrives.
 */
#include "syntax/attributes.h"

#include <gtest/gtest.h>

#include "host/testing.h"
#include "syntax/parse_testing.h"

namespace lv::syntax {
namespace {

using testing::InvalidCase;

TEST(AttributesParse, OuterAttributesUntilTheFirstOtherToken) {
  struct Case {
    std::string_view input;
    std::vector<std::string_view> attrs;
    std::string_view rest;
  };
  // The input `/// text` is expected as `#[doc = " text"]`, with the space after the slashes kept.
  // A row with no attributes is a success with an empty list, and the cursor does not move.
  const Case cases[] = {
      {.input = "#[derive(Debug)] #[doc = \"x\"] struct S;",
       .attrs = {"#[derive(Debug)]", "#[doc = \"x\"]"},
       .rest = "struct S;"},
      {.input = "#[inline] #[a::b(c)] #[::c::d] fn", .attrs = {"#[inline]", "#[a::b(c)]", "#[::c::d]"}, .rest = "fn"},
      {.input = "#[unsafe(no_mangle)] #[r#type] x", .attrs = {"#[unsafe(no_mangle)]", "#[r#type]"}, .rest = "x"},
      {.input = "#[a] #[b{c d}] #[e[f; 3]] #[g = 1 + 2]",
       .attrs = {"#[a]", "#[b{c d}]", "#[e[f; 3]]", "#[g = 1 + 2]"},
       .rest = ""},
      {.input = "#[path = concat!(\"a\", \"b\")] mod", .attrs = {"#[path = concat!(\"a\", \"b\")]"}, .rest = "mod"},
      {.input = "/// text\npub x", .attrs = {"#[doc = \" text\"]"}, .rest = "pub x"},
      {.input = "#[$[inline]] #[$[a::b](c)] #[$[doc = \"x\"]] x",
       .attrs = {"#[$[inline]]", "#[$[a::b](c)]", "#[$[doc = \"x\"]]"},
       .rest = "x"},
      {.input = "pub x", .attrs = {}, .rest = "pub x"},
      {.input = "", .attrs = {}, .rest = ""},
  };
  for (const Case& k : cases) {
    testing::Parsed p = testing::lex_for_test(k.input);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    auto r = parse_outer_attributes(c);
    ASSERT_TRUE(r.ok()) << "input: " << k.input << "\n" << r.error().message;
    std::vector<std::string> got, want;
    for (const Attribute& a : r.value()) got.push_back(testing::range_text(p.lexed.tokens, a.range));
    // Both sides are brought to the same token spacing, so a row may be spaced freely.
    for (std::string_view w : k.attrs) want.push_back(testing::normalize(w));
    EXPECT_EQ(got, want) << "input: " << k.input;
    // What is left between the cursor and its end must be exactly the rest, which shows that
    // parsing neither stopped early nor took a token too many.
    EXPECT_EQ(testing::flat_text(p.lexed.tokens, c.pos, c.end), testing::normalize(k.rest)) << "input: " << k.input;
  }
}

TEST(AttributesParse, MalformedAttributesGiveOneError) {
  // Positions are line and column, counted from 1. Running out of tokens inside a group is
  // reported at its closing bracket, so `#[]` gives 1:3; at the end of the whole input there is no
  // such bracket, and the call site is used. In `#[a] #[b c]` the second attribute fails the
  // entire call, although the first is well formed.
  const InvalidCase cases[] = {
      {.input = "#![a]", .message = "expected square brackets", .at = "1:2"},
      {.input = "#", .message = "unexpected end of input, expected square brackets", .at = "call site"},
      {.input = "#(a)", .message = "expected square brackets", .at = "1:2"},
      {.input = "#[]", .message = "unexpected end of input, expected identifier", .at = "1:3"},
      {.input = "#[3]", .message = "expected identifier", .at = "1:3"},
      {.input = "#[a b]", .message = "unexpected token", .at = "1:5"},
      {.input = "#[a(b) c]", .message = "unexpected token", .at = "1:8"},
      {.input = "#[a::]", .message = "unexpected end of input, expected identifier", .at = "1:6"},
      {.input = "#[a] #[b c]", .message = "unexpected token", .at = "1:10"},
      {.input = "#[$[a b]]", .message = "unexpected token", .at = "1:7"},
      {.input = "#[$[a] b]", .message = "unexpected token", .at = "1:8"},
      {.input = "#[a = ]", .message = "unexpected end of input, expected an expression", .at = "1:7"},
      {.input = "#[a = 1 2]", .message = "unexpected token", .at = "1:9"},
  };
  for (const InvalidCase& k : cases) testing::expect_invalid(k, [](Cursor& c) { return parse_outer_attributes(c); });
}

TEST(AttributesRender, AttributesAreCopiedAsWritten) {
  testing::Parsed p = testing::lex_for_test("#[a(b)] /// doc\n#[c = 1] struct");
  Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
  auto r = parse_outer_attributes(c);
  ASSERT_TRUE(r.ok());
  TokenWriter out;
  render_attributes(out, p.lexed.tokens, r.value());
  EXPECT_EQ(host::token_diff(out, p.lexed.tokens, "#[a(b)] #[doc = \" doc\"] #[c = 1]"), std::nullopt);
  // Matching text is not enough, since a newly made token could read the same; each one must be a
  // copy of an input token.
  for (const host::OutToken& t : out.tokens()) EXPECT_EQ(t.kind, host::OutKind::Copy);
}

}  // namespace
}  // namespace lv::syntax
