/*
 * Checks the parsed records without running the parser: the tests lex a short text and fill in
 * token indices by hand. One group covers RuleMap, whose order, lookup and refusal of a second key
 * the duplicate-rule report relies on. The other renders elements and field lists and compares the
 * output with the input tokens, in text and in spans, also after the record was copied.
 */
#include "grammar/model.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "host/testing.h"
#include "source/print.h"

namespace lv::grammar {
namespace {

using host::TokenIndex;
using host::TokenRange;

// A rule whose only distinguishing part is its span.
RuleBody rule_with_span(uint32_t span) {
  // Everything else stays at its default, so a test can tell which body an entry holds by the
  // number alone.
  RuleBody b;
  b.span = SpanId{span};
  return b;
}

// The names are out of alphabetical order on purpose: a sorting map would give a, b, r#b and fail.
TEST(RuleMap, KeepsDefinitionOrderAndFindsByText) {
  const source::Lexed in = host::lex_for_test("b a r#b c");
  RuleMap m;
  const char* names[] = {"b", "a", "r#b"};
  for (uint32_t i = 0; i < 3; ++i) {
    syntax::Ident id{TokenIndex{i}};
    ASSERT_EQ(key_of(in.tokens, id), names[i]);
    // Each rule gets the span 10 + i, so `r#b` carries 12 and cannot be confused with `b`, which
    // carries 10.
    EXPECT_EQ(m.insert(key_of(in.tokens, id), id, rule_with_span(10 + i)), nullptr) << names[i];
  }
  ASSERT_EQ(m.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(key_of(in.tokens, m.entries()[i].name), names[i]);
    const RuleMap::Entry* e = m.find(names[i]);
    ASSERT_NE(e, nullptr) << names[i];
    EXPECT_EQ(e->body.span, SpanId{10 + i}) << names[i];
  }
  // `c` was lexed but not inserted, and `a` went in only in its plain form, so neither lookup may
  // match.
  EXPECT_EQ(m.find("c"), nullptr);
  EXPECT_EQ(m.find("r#a"), nullptr);
}

TEST(RuleMap, SecondInsertOfAKeyChangesNothing) {
  const source::Lexed in = host::lex_for_test("a x a");
  RuleMap m;
  ASSERT_EQ(m.insert("a", syntax::Ident{TokenIndex{0}}, rule_with_span(7)), nullptr);
  ASSERT_EQ(m.insert("x", syntax::Ident{TokenIndex{1}}, rule_with_span(8)), nullptr);
  // The third insert offers token 2 and span 9. Getting back token 0 and span 7 shows that the
  // stored entry was neither replaced nor updated.
  const RuleMap::Entry* first = m.insert("a", syntax::Ident{TokenIndex{2}}, rule_with_span(9));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name.token, TokenIndex{0});
  EXPECT_EQ(first->body.span, SpanId{7});
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.entries()[0].name.token, TokenIndex{0});
  EXPECT_EQ(m.entries()[1].name.token, TokenIndex{1});
}

struct ElementCase {
  std::string_view input;  // the element's tokens; a leading `_` is the marker
  std::string_view rendered;
};

TEST(ElementTy, RendersTheExpressionWithoutTheSilentMarker) {
  const ElementCase cases[] = {
      {.input = "_ foo(x, y)", .rendered = "foo(x, y)"},
      {.input = "_ _", .rendered = "_"},
      {.input = "bar::<u8> + 1", .rendered = "bar::<u8> + 1"},
  };
  for (const ElementCase& k : cases) {
    const source::Lexed in = host::lex_for_test(k.input);
    ElementTy e;
    TokenIndex begin{0};
    // The marker needs an expression behind it. In `_ _` the first token is the marker and the
    // second is the expression, so begin becomes 1 and one `_` is rendered.
    if (in.tokens.size() > 1 && in.tokens.text(TokenIndex{0}) == "_") {
      e.silent = true;
      e.underscore = TokenIndex{0};
      begin = TokenIndex{1};
    }
    e.expr.range = TokenRange{begin, TokenIndex{in.tokens.size()}};
    // The second round renders a copy of the record, which must still point at the same tokens.
    for (const ElementTy& el : {e, ElementTy(e)}) {
      host::TokenWriter out;
      render_element(out, in.tokens, el);
      EXPECT_EQ(host::token_diff(out, in.tokens, k.rendered), std::nullopt) << "input: " << k.input;
      // The user's own tokens, spans included.
      const host::TokenBuffer got = source::materialize(out, in.tokens);
      // Stops the test on a wrong count, since the loop below indexes both buffers. Output token i
      // stems from input token begin + i.
      ASSERT_EQ(got.size(), in.tokens.size() - begin.v) << "input: " << k.input;
      for (uint32_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[TokenIndex{i}].span, in.tokens[TokenIndex{begin.v + i}].span) << "input: " << k.input;
      }
    }
  }
}

TEST(Fields, UnitIsOneCallSiteSemicolon) {
  Fields unit;
  host::TokenWriter out;
  render_fields(out, unit);
  ASSERT_EQ(out.tokens().size(), 1u);
  const host::OutToken& t = out.tokens()[0];
  EXPECT_EQ(t.kind, host::OutKind::Punct);
  EXPECT_EQ(static_cast<char>(t.a), ';');
  EXPECT_EQ(t.flags, 0);  // alone
  EXPECT_EQ(t.span, SpanId::call_site());
}

TEST(Fields, NamedRendersTheBraceGroupAsWrittenAndCopiesAlike) {
  const source::Lexed in = host::lex_for_test("{ #[a] pub x: u8, y: Vec<T>, }");
  Fields named;
  named.kind = Fields::Kind::Named;
  // Only the group's index is filled in, not the single fields, so the rendered text has to come
  // from the group's own tokens.
  named.named.group = TokenIndex{0};
  const Fields copy = named;
  host::TokenWriter a;
  host::TokenWriter b;
  render_fields(a, named);
  render_fields(b, copy);
  EXPECT_EQ(host::token_diff(a, in.tokens, "{ #[a] pub x: u8, y: Vec<T>, }"), std::nullopt);
  EXPECT_EQ(host::token_diff(b, in.tokens, "{ #[a] pub x: u8, y: Vec<T>, }"), std::nullopt);
  // The group keeps its delimiter spans.
  const host::TokenBuffer got = source::materialize(b, in.tokens);
  ASSERT_EQ(got.size(), in.tokens.size());
  for (uint32_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[TokenIndex{i}].span, in.tokens[TokenIndex{i}].span) << i;
  // The loop compares one span per token; the opening delimiter's span is asked for separately.
  EXPECT_EQ(got.open_span(TokenIndex{0}), in.tokens.open_span(TokenIndex{0}));
}

}  // namespace
}  // namespace lv::grammar
