/*
 * Checks that tokens keep their meaning when writers are combined: group partners, text offsets,
 * values, copy indices and spans. Tests build small writers, join them, and look both at raw token
 * fields and at the stream as text. Raw indices count a Copy as one token, whereas materializing
 * expands it into the input's tokens, so the same token can have a different position in the two
 * views. Copies are resolved against an input buffer, which therefore goes into the comparison as
 * well.
 */
#include "host/output.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "host/testing.h"
#include "source/print.h"

namespace lv::host {
namespace {

TEST(TokenWriter, AppendShiftsGroupIndicesAndText) {
  const source::Lexed in = lex_for_test("(q)");
  TokenWriter a;
  a.ident("first", SpanId{1});
  a.open(Delim::Brace, SpanId{2});
  a.close();
  TokenWriter b;
  b.open(Delim::Bracket, SpanId{3});
  b.raw_ident("type", SpanId{4});
  // The value is 5 * 2^32 + 6 = 21474836486, so each half is nonzero and a swap or a shift of
  // either would show.
  b.usize_literal(uint64_t{5} << 32 | 6, SpanId{5});
  b.literal("'c'", SpanId{6});
  b.string_literal("s", SpanId{7});
  b.copy(TokenIndex{0});
  b.close();
  // `a` holds 3 tokens and `b` 7, so the bracket's Open moves from 0 to 3 and its Close from 6 to
  // 9. The text `type`, at offset 0 in `b`, moves to 5, behind `first`.
  a.append(b);
  ASSERT_EQ(a.tokens().size(), 10u);
  // The appended group's Open and Close point at each other at their new places.
  EXPECT_EQ(a.tokens()[3].a, 9u);
  EXPECT_EQ(a.tokens()[9].a, 3u);
  EXPECT_EQ(a.text(a.tokens()[4]), "type");
  // Values and copy indices are not offsets and stay as they were.
  EXPECT_EQ(a.tokens()[5].a, 6u);
  EXPECT_EQ(a.tokens()[5].b, 5u);
  EXPECT_EQ(a.tokens()[8].a, 0u);
  EXPECT_EQ(token_diff(a, in.tokens, "first {} [r#type 21474836486usize 'c' \"s\" (q)]"), std::nullopt);
  // A writer appended to a copy of itself.
  TokenWriter twice = a;
  // `twice` is a separate object with equal contents, so the check against appending a writer to
  // itself does not apply.
  twice.append(a);
  EXPECT_EQ(
      token_diff(twice, in.tokens,
                 "first {} [r#type 21474836486usize 'c' \"s\" (q)] first {} [r#type 21474836486usize 'c' \"s\" (q)]"),
      std::nullopt);
  // Each Copy of `(q)` expands to 3 tokens, which makes one round 12 tokens long; the second
  // round's bracket is therefore at 12 + 3 = 15 and `type` at 16.
  TokenBuffer buf = source::materialize(twice, in.tokens);
  EXPECT_EQ(span_diff(buf, {{.token = 15, .span = SpanId{3}}, {.token = 16, .span = SpanId{4}}}), std::nullopt);
}

TEST(TokenWriter, AppendInsideAnOpenGroup) {
  TokenWriter inner;
  inner.open(Delim::Paren, SpanId{1});
  inner.ident("x", SpanId{1});
  inner.close();
  TokenWriter out;
  out.open(Delim::Brace, SpanId{2});
  // The brace at 0 is still open here. The appended group takes 1 to 3, so the closing brace lands
  // at 4, and that is what the Open must name.
  out.append(inner);
  out.close();
  TokenBuffer none;
  EXPECT_EQ(token_diff(out, none, "{(x)}"), std::nullopt);
  EXPECT_EQ(out.tokens()[0].a, 4u);
  EXPECT_EQ(out.tokens()[4].span, SpanId{2}) << "a Close carries its group's span";
}

// A part of a writer, whole token trees, lands with its groups paired at their
// new places and its text found; a part that splits a group is refused.
TEST(TokenWriter, AppendPart) {
  TokenWriter from;
  from.ident("before", SpanId{1});
  from.open(Delim::Paren, SpanId{2});
  from.ident("x", SpanId{3});
  from.string_literal("s", SpanId{4});
  from.close();
  from.punct(';', Spacing::Alone, SpanId{5});
  TokenWriter out;
  out.ident("head", SpanId{6});
  // The part leaves out `before` but still brings its text: `x`, at offset 6 in `from`, ends up at
  // 4 + 6 = 10, behind `head`. The group's indices go down by 1 for the skipped token and up by 1
  // for `head`, so they come out unchanged.
  out.append_part(from, 1, 6);
  TokenBuffer none;
  EXPECT_EQ(token_diff(out, none, "head (x \"s\") ;"), std::nullopt);
  EXPECT_EQ(out.tokens()[1].a, 4u);
  EXPECT_EQ(out.tokens()[4].a, 1u);
  // An empty part is valid and adds no tokens.
  out.append_part(from, 0, 0);
  EXPECT_EQ(out.tokens().size(), 6u);
  EXPECT_THROW(out.append_part(from, 0, 3), std::logic_error) << "an Open without its Close";
  EXPECT_THROW(out.append_part(from, 3, 5), std::logic_error) << "a Close without its Open";
  EXPECT_THROW(out.append_part(from, 5, 7), std::logic_error) << "past the end";
  TokenWriter open;
  open.ident("a", SpanId{1});
  open.open(Delim::Paren, SpanId{1});
  EXPECT_THROW(out.append_part(open, 0, 2), std::logic_error) << "a group still open";
  // Unlike append, a part may come from an unfinished writer as long as it stays clear of the open
  // group.
  EXPECT_NO_THROW(out.append_part(open, 0, 1));
}

TEST(TokenWriter, Misuse) {
  TokenWriter out;
  EXPECT_THROW(out.close(), std::logic_error);
  TokenWriter open;
  open.open(Delim::Paren, SpanId{0});
  EXPECT_THROW(out.append(open), std::logic_error);
  // The refused append must not have written anything before it threw.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(open.open_depth(), 1u);
  open.clear();
  EXPECT_TRUE(open.empty());
  EXPECT_EQ(open.open_depth(), 0u);
  EXPECT_TRUE(open.arena().empty());
}

TEST(TokenWriter, AppendFreshGivesEveryFreshTokenTheSpan) {
  const source::Lexed in = lex_for_test("(q)");
  TokenWriter run;
  run.ident("a", SpanId{1});
  run.open(Delim::Paren, SpanId{2});
  run.punct(',', Spacing::Alone, SpanId{3});
  run.close();
  run.copy(TokenIndex{0});
  run.string_literal("s", SpanId{4});
  TokenWriter out;
  out.ident("x", SpanId{9});
  out.open(Delim::Brace, SpanId{9});
  // The same run goes in twice with different spans, which shows that the source writer is left
  // unchanged and that each append sets only its own tokens.
  out.append_fresh(run, SpanId{7});
  out.append_fresh(run, SpanId{8});
  out.close();
  EXPECT_EQ(token_diff(out, in.tokens, "x { a(,) (q) \"s\" a(,) (q) \"s\" }"), std::nullopt);
  // The appended groups pair at their new places; the copy still names its tree.
  EXPECT_EQ(out.tokens()[3].a, 5u);
  EXPECT_EQ(out.tokens()[5].a, 3u);
  EXPECT_EQ(out.tokens()[9].a, 11u);
  EXPECT_EQ(out.tokens()[6].kind, OutKind::Copy);
  EXPECT_EQ(out.tokens()[6].a, 0u);
  // A Copy has no span of its own to replace; its spans come from the input tree.
  EXPECT_EQ(out.tokens()[6].span, SpanId{});
  EXPECT_EQ(out.text(out.tokens()[13]), "s");
  // x { a ( , ) ( q ) "s" a ( , ) ( q ) "s" }: the copies keep the input's spans.
  TokenBuffer buf = source::materialize(out, in.tokens);
  // The ranges are half open. In the first run [2, 6) is `a(,)`, [6, 9) is the copied group and
  // [9, 10) is the string, so the copy is left out of the uniform ranges and checked separately.
  EXPECT_EQ(uniform_span_diff(buf, 2, 6, SpanId{7}), std::nullopt);
  EXPECT_EQ(uniform_span_diff(buf, 9, 10, SpanId{7}), std::nullopt);
  EXPECT_EQ(uniform_span_diff(buf, 10, 14, SpanId{8}), std::nullopt);
  EXPECT_EQ(uniform_span_diff(buf, 17, 18, SpanId{8}), std::nullopt);
  EXPECT_EQ(span_diff(buf, {{.token = 6, .span = in.tokens[TokenIndex{0}].span},
                            {.token = 7, .span = in.tokens[TokenIndex{1}].span},
                            {.token = 18, .span = SpanId{9}}}),
            std::nullopt);
}

TEST(TokenWriter, InnermostOpenAndSelfAppend) {
  TokenWriter out;
  out.ident("a", SpanId{1});
  out.open(Delim::Paren, SpanId{1});
  // The identifier takes index 0, so the parenthesis is at 1 and the bracket at 2; closing the
  // bracket makes the parenthesis innermost again.
  EXPECT_EQ(out.innermost_open(), 1u);
  out.open(Delim::Bracket, SpanId{1});
  EXPECT_EQ(out.innermost_open(), 2u);
  out.close();
  EXPECT_EQ(out.innermost_open(), 1u);
  out.close();
  EXPECT_THROW(out.append(out), std::logic_error);
  EXPECT_THROW(out.append_fresh(out, SpanId{2}), std::logic_error);
  TokenWriter open;
  open.open(Delim::Paren, SpanId{0});
  EXPECT_THROW(out.append_fresh(open, SpanId{2}), std::logic_error);
  // These are `a`, two Opens and two Closes: none of the three refused appends added a token.
  EXPECT_EQ(out.tokens().size(), 5u);
}

TEST(TokenWriter, CopyRangeCopiesTreesNotTokens) {
  const source::Lexed in = lex_for_test("a (b [c]) d {}");
  const TokenBuffer& t = in.tokens;
  TokenWriter out;
  // The input has ten tokens but four trees, starting at 0, 1, 7 and 8; the group at 1 runs
  // through its Close at 6.
  out.copy_range(t, TokenRange{TokenIndex{0}, TokenIndex{t.size()}});
  // One copy per tree: a, (b [c]), d, {}.
  ASSERT_EQ(out.tokens().size(), 4u);
  EXPECT_EQ(out.tokens()[0].a, 0u);
  EXPECT_EQ(out.tokens()[1].a, 1u);
  EXPECT_EQ(out.tokens()[2].a, 7u);
  EXPECT_EQ(out.tokens()[3].a, 8u);
  EXPECT_EQ(token_diff(out, t, "a (b [c]) d {}"), std::nullopt);
  // A range inside a group, and an empty range.
  TokenWriter inner;
  // The range [2, 6) is `b` and `[c]`, without the outer parentheses. The second range begins
  // where it ends and so writes nothing.
  inner.copy_range(t, TokenRange{TokenIndex{2}, TokenIndex{6}});
  inner.copy_range(t, TokenRange{TokenIndex{3}, TokenIndex{3}});
  EXPECT_EQ(token_diff(inner, t, "b [c]"), std::nullopt);
}

TEST(TokenWriter, OperatorsAndLifetimes) {
  TokenWriter out;
  out.op("::", SpanId{1});
  out.op("..=", SpanId{2});
  out.punct('+', Spacing::Alone, SpanId{3});
  out.lifetime("input", SpanId{4});
  out.ident("x", SpanId{5});
  TokenBuffer none;
  EXPECT_EQ(token_diff(out, none, ":: ..= + 'input x"), std::nullopt);
  TokenBuffer buf = source::materialize(out, none);
  // `::` takes 0 and 1, so `..=` is at 2 to 4, `+` at 5, and the lifetime at 6 and 7, its
  // apostrophe and its name sharing one span.
  EXPECT_EQ(uniform_span_diff(buf, 2, 5, SpanId{2}), std::nullopt);
  EXPECT_EQ(uniform_span_diff(buf, 6, 8, SpanId{4}), std::nullopt);
}

}  // namespace
}  // namespace lv::host
