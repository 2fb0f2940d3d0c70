/*
 * Tests the comparison helpers on short fixtures and on buffers built by hand. A mismatch must be
 * both found and described, so the tests mostly search the returned description for a fragment,
 * which leaves the wording around it free to change. Rust text goes through the lexer; buffers are
 * built directly where text cannot write the tokens or the spans have to be chosen.
 */
#include "host/testing.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace lv::host {
namespace {

struct DiffCase {
  std::string_view actual;
  std::string_view expected;
  // Empty when the two must compare equal; else a piece of the description.
  std::string_view diff;
};

TEST(TokenDiff, ComparesEveryPropertyOfEachToken) {
  // Rows with a fragment cover single differing properties, such as the raw flag or jointness, as
  // well as nesting and length. In `(a) b` against `(a b)` the first two tokens agree, so the
  // difference is found at token 2, where `)` meets `b`.
  const DiffCase cases[] = {
      {.actual = "a :: b", .expected = "a::b", .diff = ""},
      {.actual = "f(x, 'a')", .expected = "f ( x , 'a' )", .diff = ""},
      {.actual = "/// d", .expected = "#[doc = \" d\"]", .diff = ""},
      {.actual = "a", .expected = "b", .diff = "token 0 differs: expected identifier `b`, found identifier `a`"},
      {.actual = "r#a", .expected = "a", .diff = "expected identifier `a`, found raw identifier `r#a`"},
      {.actual = "a: :b",
       .expected = "a::b",
       .diff = "token 1 differs: expected punct `:` (joint), found punct `:` (alone)"},
      // Space before something that is no punctuation does not matter.
      {.actual = "& 'a x", .expected = "&'a x", .diff = ""},
      {.actual = "& &",
       .expected = "&&",
       .diff = "token 0 differs: expected punct `&` (joint), found punct `&` (alone)"},
      {.actual = "x + 1", .expected = "x - 1", .diff = "expected punct `-` (alone), found punct `+` (alone)"},
      {.actual = "1", .expected = "1u8", .diff = "expected literal `1u8`, found literal `1`"},
      {.actual = "\"a\"", .expected = "r\"a\"", .diff = "expected literal `r\"a\"`"},
      {.actual = "(a)", .expected = "[a]", .diff = "token 0 differs: expected `[`, found `(`"},
      {.actual = "(a) b", .expected = "(a b)", .diff = "token 2 differs: expected identifier `b`, found `)`"},
      {.actual = "a b",
       .expected = "a b c",
       .diff = "the tokens end after 2 of 3 expected; next expected identifier `c`"},
      {.actual = "a b c d",
       .expected = "a b",
       .diff = "2 tokens more than the 2 expected, from token 2: identifier `c`"},
      {.actual = "a",
       .expected = "\"open",
       .diff = "the expected text does not lex: 1:1: unterminated double quote string"},
  };
  for (const DiffCase& c : cases) {
    // The actual side has to lex, since lex_for_test throws otherwise. The expected side is lexed
    // inside token_diff, which lets the row with the unterminated string expect a description.
    const source::Lexed in = lex_for_test(c.actual);
    std::optional<std::string> diff = token_diff(in.tokens, c.expected);
    if (c.diff.empty()) {
      EXPECT_EQ(diff, std::nullopt) << "actual: " << c.actual << "\nexpected: " << c.expected;
    } else {
      ASSERT_TRUE(diff.has_value()) << "actual: " << c.actual << "\nexpected: " << c.expected;
      EXPECT_NE(diff->find(c.diff), std::string::npos) << "actual: " << c.actual << "\ndiff: " << *diff;
    }
  }
}

TEST(TokenDiff, PrintsBothSides) {
  const source::Lexed in = lex_for_test("a + b");
  auto diff = token_diff(in.tokens, "a - b");
  ASSERT_TRUE(diff.has_value());
  EXPECT_NE(diff->find("\n  expected: a - b\n  actual:   a + b"), std::string::npos) << *diff;
}

TEST(TokenDiff, OfAnOutput) {
  const source::Lexed in = lex_for_test("x (y)");
  TokenWriter out;
  // Index 1 is the Open of `(y)`, and the expected text has the whole group come along: tokens 0
  // to 2, with the literal as token 3.
  out.copy(TokenIndex{1});
  out.string_literal("s", SpanId{0});
  EXPECT_EQ(token_diff(out, in.tokens, "(y) \"s\""), std::nullopt);
  auto diff = token_diff(out, in.tokens, "(y) \"t\"");
  ASSERT_TRUE(diff.has_value());
  EXPECT_NE(diff->find("token 3 differs"), std::string::npos) << *diff;
  TokenWriter broken;
  // The input has four tokens, 0 to 3, so index 9 names none of them. The bad index is expected to
  // surface when token_diff materializes the output.
  broken.copy(TokenIndex{9});
  diff = token_diff(broken, in.tokens, "");
  ASSERT_TRUE(diff.has_value());
  EXPECT_NE(diff->find("cannot be materialized"), std::string::npos) << *diff;
}

TEST(TokenDiff, AgainstABufferWithNoneDelimitedGroups) {
  TokenBuffer a;
  a.open_group(Delim::None, SpanId{0}, SpanId{0});
  a.push_ident("t", false, SpanId{0});
  a.close_group(SpanId{0});
  TokenBuffer b = a;
  EXPECT_EQ(token_diff(a, b), std::nullopt);
  // The buffer holds three tokens and the text one, but the difference is reported at token 0,
  // since contents are compared before lengths.
  auto diff = token_diff(a, "t");
  ASSERT_TRUE(diff.has_value());
  EXPECT_NE(diff->find("found start of a none-delimited group"), std::string::npos) << *diff;
}

TEST(SpanDiff, ReportsEveryFailingCheck) {
  const source::Lexed in = lex_for_test("a (b) c");
  const TokenBuffer& t = in.tokens;
  // Spans: a=1, ( whole=2 open=3, b=4, )=5, c=6.
  EXPECT_EQ(span_diff(t, {{.token = 0, .span = SpanId{1}},
                          {.token = 1, .span = SpanId{2}},
                          {.token = 1, .span = SpanId{3}, .open_span = true},
                          {.token = 3, .span = SpanId{5}}}),
            std::nullopt);
  // Three of the four checks fail, each for a different reason: a wrong span, an opening span
  // asked of an identifier, and an index past the end. The second holds.
  auto diff = span_diff(t, {{.token = 0, .span = SpanId{9}},
                            {.token = 2, .span = SpanId{4}},
                            {.token = 2, .span = SpanId{4}, .open_span = true},
                            {.token = 7, .span = SpanId{1}}});
  ASSERT_TRUE(diff.has_value());
  EXPECT_NE(diff->find("token 0 `a`: span 1, expected 9"), std::string::npos) << *diff;
  EXPECT_NE(diff->find("token 2 `b`: not a group open"), std::string::npos) << *diff;
  EXPECT_NE(diff->find("token 7: past the end (5 tokens)"), std::string::npos) << *diff;
  EXPECT_NE(diff->find("tokens: a@1 (@2/3 b@4 )@5 c@6"), std::string::npos) << *diff;
  // The passing check on token 2 must leave no trace; the failing one on the same token reads `not
  // a group open`, so this fragment does not match it.
  EXPECT_EQ(diff->find("token 2 `b`: span"), std::string::npos) << *diff;
}

TEST(SpanDiff, UniformSpan) {
  TokenBuffer t;
  t.push_punct(':', Spacing::Joint, SpanId{7});
  t.push_punct(':', Spacing::Alone, SpanId{7});
  t.push_ident("x", false, SpanId{8});
  EXPECT_EQ(uniform_span_diff(t, 0, 2, SpanId{7}), std::nullopt);
  // The range ends one past the 3 tokens, so both kinds of failure must appear in one description:
  // the overlong range and token 2 with its other span.
  auto diff = uniform_span_diff(t, 0, 4, SpanId{7});
  ASSERT_TRUE(diff.has_value());
  EXPECT_NE(diff->find("token 2 `x`: span 8"), std::string::npos) << *diff;
  EXPECT_NE(diff->find("past the 3 tokens"), std::string::npos) << *diff;
  EXPECT_NE(diff->find(":~@7 :@7 x@8"), std::string::npos) << *diff;
}

TEST(FindToken, ByTextAndOccurrence) {
  const source::Lexed in = lex_for_test("a + (a) r#a \"a\"");
  EXPECT_EQ(find_token(in.tokens, "a"), 0u);
  EXPECT_EQ(find_token(in.tokens, "a", 1), 3u);
  // `r#a` and `"a"` do not read as `a`, so the fixture has only two matches, at 0 and 3.
  EXPECT_EQ(find_token(in.tokens, "a", 2), std::nullopt);
  EXPECT_EQ(find_token(in.tokens, "r#a"), 5u);
  EXPECT_EQ(find_token(in.tokens, "\"a\""), 6u);
  EXPECT_EQ(find_token(in.tokens, ")"), 4u);
}

TEST(LexForTest, ThrowsWithThePosition) {
  try {
    (void)lex_for_test("a\n  'bc'");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    // Lines and columns count from 1: the quote follows a newline and two spaces, hence 2:3.
    EXPECT_NE(std::string(e.what()).find("2:3: character literal may only contain one codepoint"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace lv::host
