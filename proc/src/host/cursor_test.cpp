/*
 * Exercises a cursor over small token buffers: matching operators by jointness, stepping over
 * trees, scoping to a group, and placing errors. Most inputs are lexed from a short source, while
 * those that need a particular spacing are pushed token by token. Expected positions are flat
 * buffer indices, in which the opening and the closing delimiter of a group each take one slot.
 * The last test drives the shared recursion budget up to its limit and back to zero.
 */
#include "host/cursor.h"

#include <gtest/gtest.h>

#include <string_view>

#include "host/testing.h"

namespace lv::host {
namespace {

// One row of the operator table: `op` is tested at the first token of `source`, and `matches` is
// the expected answer.
struct OpCase {
  std::string_view source;
  std::string_view op;
  bool matches;
};

TEST(Cursor, IsOpFollowsJointness) {
  // Rows with the same characters differ in where a space breaks the jointness: in `.. =` the
  // second dot is alone, in `. .=` the first, and neither is `..=`. The edge rows show that an
  // identifier is not an operator even when the text is equal, and that an empty operator matches
  // nothing.
  const OpCase cases[] = {
      {.source = "::", .op = "::", .matches = true},
      {.source = ": :", .op = "::", .matches = false},
      {.source = ":::", .op = "::", .matches = true},
      {.source = ":", .op = "::", .matches = false},
      {.source = "->", .op = "->", .matches = true},
      {.source = "- >", .op = "->", .matches = false},
      {.source = "-=", .op = "->", .matches = false},
      {.source = "=>", .op = "=>", .matches = true},
      {.source = "= >", .op = "=>", .matches = false},
      {.source = "..", .op = "..", .matches = true},
      {.source = "..=", .op = "..=", .matches = true},
      {.source = "..=", .op = "..", .matches = true},
      {.source = ".. =", .op = "..=", .matches = false},
      {.source = ". .=", .op = "..=", .matches = false},
      {.source = "...", .op = "...", .matches = true},
      {.source = "..", .op = "...", .matches = false},
      {.source = "&&", .op = "&&", .matches = true},
      {.source = "& &", .op = "&&", .matches = false},
      {.source = "<=", .op = "<=", .matches = true},
      {.source = "<-", .op = "<=", .matches = false},
      {.source = "a", .op = "a", .matches = false},
      {.source = "=", .op = "=", .matches = true},
      // The last character may be joint with more punctuation.
      {.source = "=>>", .op = "=>", .matches = true},
      {.source = "x", .op = "", .matches = false},
  };
  for (const OpCase& c : cases) {
    const source::Lexed in = lex_for_test(c.source);
    ParseContext ctx;
    Cursor cur = Cursor::whole(in.tokens, ctx);
    EXPECT_EQ(cur.is_op(c.op), c.matches) << "source: " << c.source << "\nop: " << c.op;
  }
}

TEST(Cursor, OperatorsDoNotReachPastTheScope) {
  // `(:):` — inside the group there is one `:` only, joint or not.
  TokenBuffer buf;
  // Pushed by hand so that the inner colon can be Joint although a closing delimiter comes next.
  // The indices are 0 for the opening parenthesis, 1 for the colon, 2 for the close and 3 for the
  // outer colon; the inner scope therefore runs from 1 to 2 and has room for one character.
  buf.open_group(Delim::Paren, SpanId{1}, SpanId{2});
  buf.push_punct(':', Spacing::Joint, SpanId{3});
  buf.close_group(SpanId{4});
  buf.push_punct(':', Spacing::Alone, SpanId{5});
  ParseContext ctx;
  Cursor inner = Cursor::whole(buf, ctx).enter_group();
  EXPECT_TRUE(inner.is_punct(':'));
  EXPECT_FALSE(inner.is_op("::"));
  // A copy, so that its position after the failed consume can be compared with the untouched
  // `inner`.
  Cursor c = inner;
  EXPECT_FALSE(c.consume_op("::").ok());
  EXPECT_EQ(c.index(), inner.index());
}

TEST(Cursor, Lifetimes) {
  const source::Lexed in = lex_for_test("'a 'static x");
  ParseContext ctx;
  Cursor c = Cursor::whole(in.tokens, ctx);
  EXPECT_TRUE(c.is_lifetime());
  // A lifetime is two tokens, the apostrophe and its identifier, so two single steps pass it.
  c.advance_chars(2);
  EXPECT_TRUE(c.is_lifetime());
  c.advance_chars(2);
  EXPECT_FALSE(c.is_lifetime());
  // An alone apostrophe, or one before punctuation, starts no lifetime.
  TokenBuffer buf;
  // Three candidates at indices 0, 2 and 4: the first fails on spacing, the second on what
  // follows, the third because nothing follows.
  buf.push_punct('\'', Spacing::Alone, SpanId{0});
  buf.push_ident("a", false, SpanId{0});
  buf.push_punct('\'', Spacing::Joint, SpanId{0});
  buf.push_punct('+', Spacing::Alone, SpanId{0});
  buf.push_punct('\'', Spacing::Joint, SpanId{0});
  Cursor d = Cursor::whole(buf, ctx);
  EXPECT_FALSE(d.is_lifetime());
  d.advance_chars(2);
  EXPECT_FALSE(d.is_lifetime());
  d.advance_chars(2);
  EXPECT_FALSE(d.is_lifetime()) << "an apostrophe at the end";
}

TEST(Cursor, TokenTests) {
  // Flat indices: `r#fn` 0, `fn` 1, `1` 2, `+` 3, `[` 4, `x` 5, `]` 6, `{` 7, `}` 8.
  const source::Lexed in = lex_for_test("r#fn fn 1 + [x] {}");
  ParseContext ctx;
  Cursor c = Cursor::whole(in.tokens, ctx);
  EXPECT_TRUE(c.is_ident());
  EXPECT_FALSE(c.is_ident("fn")) << "a raw identifier is not the keyword";
  c.advance();
  EXPECT_TRUE(c.is_ident("fn"));
  EXPECT_EQ(c.text(), "fn");
  c.advance();
  EXPECT_TRUE(c.is_literal());
  EXPECT_EQ(c.text(), "1");
  c.advance();
  EXPECT_TRUE(c.is_punct('+'));
  EXPECT_FALSE(c.is_punct('-'));
  c.advance();
  EXPECT_TRUE(c.is_group(Delim::Bracket));
  EXPECT_FALSE(c.is_group(Delim::Brace));
  // Trees ahead: `[x]` counts once.
  EXPECT_TRUE(c.peek_tree(1) != nullptr && c.peek_tree(1)->kind == TokenKind::Open);
  // With the cursor on `[` at 4, the next tree is the `{` at 7, past `x` and `]`.
  EXPECT_EQ(c.tree_index(1), TokenIndex{7});
  // Two trees are left, so n = 2 is past the scope: peek_tree answers with null, tree_index with
  // the end, here 9.
  EXPECT_EQ(c.peek_tree(2), nullptr);
  EXPECT_EQ(c.tree_index(2), TokenIndex{in.tokens.size()});
  c.advance();
  c.advance();
  EXPECT_TRUE(c.at_end());
  // Every test must check for the end before it looks at a token, since peek() has none to return
  // here.
  EXPECT_FALSE(c.is_ident() || c.is_literal() || c.is_punct() || c.is_group() || c.is_punct('+'));
}

TEST(Cursor, EnterGroupScopesTheCursor) {
  // Flat indices: `f` 0, `(` 1, `a` 2, `(` 3, `b` 4, `)` 5, `c` 6, `)` 7, `d` 8.
  const source::Lexed in = lex_for_test("f (a (b) c) d");
  const TokenBuffer& t = in.tokens;
  ParseContext ctx;
  Cursor outer = Cursor::whole(t, ctx);
  outer.advance();
  ASSERT_TRUE(outer.is_group(Delim::Paren));
  Cursor inner = outer.enter_group();
  EXPECT_EQ(inner.index(), TokenIndex{2});
  inner.advance();
  inner.advance();  // over `(b)` at once
  EXPECT_TRUE(inner.is_ident("c"));
  inner.advance();
  EXPECT_TRUE(inner.at_end());
  EXPECT_EQ(inner.end_span(), t[TokenIndex{7}].span) << "the closing delimiter's span";
  EXPECT_EQ(inner.span(), t[TokenIndex{7}].span);
  // The outer cursor steps over the whole group.
  outer.advance();
  EXPECT_TRUE(outer.is_ident("d"));
  EXPECT_EQ(outer.span(), t[TokenIndex{8}].span);
  outer.advance();
  // The whole input has no closing delimiter to point at, so both spans fall back to the call
  // site.
  EXPECT_EQ(outer.end_span(), SpanId::call_site());
  EXPECT_EQ(outer.span(), SpanId::call_site());
}

TEST(Cursor, ErrorsAtTokensAndAtEnds) {
  // Flat indices: `x` 0, `(` 1, `y` 2, `)` 3.
  const source::Lexed in = lex_for_test("x (y)");
  const TokenBuffer& t = in.tokens;
  ParseContext ctx;
  Cursor c = Cursor::whole(t, ctx);

  Error at_token = c.error("expected type");
  EXPECT_EQ(at_token.message, "expected type");
  EXPECT_EQ(at_token.start, t[TokenIndex{0}].span);
  EXPECT_EQ(at_token.end, t[TokenIndex{0}].span);

  c.advance();
  Cursor inner = c.enter_group();
  // Past `y` the inner cursor is at its scope's end, so its errors land on the `)` at 3.
  inner.advance();
  Error group_end = inner.error("expected `,`");
  EXPECT_EQ(group_end.message, "unexpected end of input, expected `,`");
  EXPECT_EQ(group_end.start, t[TokenIndex{3}].span);
  EXPECT_EQ(group_end.end, t[TokenIndex{3}].span);

  c.advance();
  Error input_end = c.error("expected identifier");
  EXPECT_EQ(input_end.message, "unexpected end of input, expected identifier");
  EXPECT_EQ(input_end.start, SpanId::call_site());

  // A missing punctuation token is never prefixed.
  Error punct = inner.expected_punct(";");
  EXPECT_EQ(punct.message, "expected `;`");
  EXPECT_EQ(punct.start, t[TokenIndex{3}].span);
  Cursor first = Cursor::whole(t, ctx);
  EXPECT_EQ(first.expected_punct("::").message, "expected `::`");
  EXPECT_EQ(first.expected_punct("::").start, t[TokenIndex{0}].span);
}

TEST(Cursor, LeftoverTokens) {
  const source::Lexed in = lex_for_test("a b");
  const TokenBuffer& t = in.tokens;
  ParseContext ctx;
  Cursor c = Cursor::whole(t, ctx);
  c.advance();
  Status s = c.expect_end();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "unexpected token");
  EXPECT_EQ(s.error().start, t[TokenIndex{1}].span);
  // The same leftover token is reported again: expect_end does not move the cursor.
  Status with_suffix = c.expect_end("expected `;`");
  ASSERT_FALSE(with_suffix.ok());
  EXPECT_EQ(with_suffix.error().message, "unexpected token, expected `;`");
  c.advance();
  EXPECT_TRUE(c.expect_end().ok());
}

TEST(Cursor, ConsumeOp) {
  const source::Lexed in = lex_for_test("::x -> y");
  ParseContext ctx;
  Cursor c = Cursor::whole(in.tokens, ctx);
  ASSERT_TRUE(c.consume_op("::").ok());
  EXPECT_TRUE(c.is_ident("x"));
  Status miss = c.consume_op("->");
  ASSERT_FALSE(miss.ok());
  EXPECT_EQ(miss.error().message, "expected `->`");
  // `::` took tokens 0 and 1, so the failed operator is reported at `x`, token 2.
  EXPECT_EQ(miss.error().start, in.tokens[TokenIndex{2}].span);
  EXPECT_TRUE(c.is_ident("x")) << "a failed consume moves nothing";
  c.advance();
  ASSERT_TRUE(c.consume_op("->").ok());
  EXPECT_TRUE(c.is_ident("y"));
}

TEST(Cursor, DepthGuardBoundsRecursion) {
  const source::Lexed in = lex_for_test("x");
  ParseContext ctx;
  Cursor c = Cursor::whole(in.tokens, ctx);
  // Counts the levels a recursive parse reaches before the guard refuses.
  struct Recurse {
    // Each call holds its guard while it recurses, so the depth is 1 in the first call and 256 in
    // the last accepted one. The 257th call is refused and adds 0, which makes the sum 256. The
    // guards then unwind and bring the depth back to 0.
    static uint32_t go(const Cursor& c) {
      DepthGuard g(c);
      if (!g.ok()) return 0;
      return 1 + go(c);
    }
  };
  EXPECT_EQ(Recurse::go(c), ParseContext::kMaxDepth);
  EXPECT_EQ(ctx.depth, 0u) << "every guard gives its level back";
  // The budget is free again by now: too_deep only builds the error at the cursor's token and does
  // not check the depth.
  Error e = too_deep(c);
  EXPECT_EQ(e.message, "nesting is too deep: more than 256 levels");
  EXPECT_EQ(e.start, in.tokens[TokenIndex{0}].span);
}

}  // namespace
}  // namespace lv::host
