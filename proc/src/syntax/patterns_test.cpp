/*
 * Checks the pattern parser from four sides: where a valid pattern stops, which message and
 * position a malformed one gives, what its token range renders to, and how nesting depth is
 * bounded. The first two run tables of cases, each row handed with a small callable to a shared
 * expect helper, so a new case is one new row. The depth tests build their inputs in loops and go
 * through parse_message, which reduces a parse to one string that can be compared.
 */
#include "syntax/patterns.h"

#include <gtest/gtest.h>

#include <string>

#include "host/testing.h"
#include "syntax/parse_testing.h"

namespace lv::syntax {
namespace {

using host::Delim;
using testing::InvalidCase;
using testing::ValidCase;

// The two entry points in the form the expect helpers take. They differ in what a `|` outside any
// group does: the first goes on with another alternative, the second stops in front of it.
auto pattern = [](Cursor& c) { return parse_pattern(c); };
auto no_top_alt = [](Cursor& c) { return parse_pattern_no_top_alt(c); };

TEST(PatternsParse, ValidPatternsEndWhereTheCompilerEndsThem) {
  // `.rest` is what the cursor still holds after the parse, so a row fails both when the parser
  // takes too much and when it stops early: taking just `1` from `1..=9, y` would leave `..=9, y`.
  const ValidCase cases[] = {
      {.input = "x, y", .rest = ", y"},
      {.input = "r#type, y", .rest = ", y"},
      {.input = "mut x: u8", .rest = ": u8"},
      {.input = "ref x, y", .rest = ", y"},
      {.input = "ref mut b @ 1..=9, y", .rest = ", y"},
      {.input = "x @ Some(_), y", .rest = ", y"},
      {.input = "_, y", .rest = ", y"},
      {.input = "(a, .., b), y", .rest = ", y"},
      {.input = "(.., b), y", .rest = ", y"},
      {.input = "[a, .., b], y", .rest = ", y"},
      {.input = "[first, rest @ ..], y", .rest = ", y"},
      {.input = "[], y", .rest = ", y"},
      {.input = "(), y", .rest = ", y"},
      {.input = "(a,), y", .rest = ", y"},
      {.input = "1, y", .rest = ", y"},
      {.input = "-1, y", .rest = ", y"},
      {.input = "\"s\" | b\"t\", y", .rest = ", y"},
      {.input = "true, y", .rest = ", y"},
      {.input = "1..=9, y", .rest = ", y"},
      {.input = "-5..=-1, y", .rest = ", y"},
      {.input = "1..5, y", .rest = ", y"},
      {.input = "'a'..='z', y", .rest = ", y"},
      {.input = "..=5, y", .rest = ", y"},
      {.input = "..5, y", .rest = ", y"},
      {.input = "1.., y", .rest = ", y"},
      {.input = "[1.., ..], y", .rest = ", y"},
      {.input = "MIN..=MAX, y", .rest = ", y"},
      {.input = "i32::MIN..=0, y", .rest = ", y"},
      {.input = "const { 1 }..=5, y", .rest = ", y"},
      {.input = "const { N }, y", .rest = ", y"},
      {.input = "None, y", .rest = ", y"},
      {.input = "a::B, y", .rest = ", y"},
      {.input = "::a::B, y", .rest = ", y"},
      {.input = "<T>::C, y", .rest = ", y"},
      {.input = "<T as Tr>::C, y", .rest = ", y"},
      {.input = "Self::V(x), y", .rest = ", y"},
      {.input = "Some(x), y", .rest = ", y"},
      {.input = "a::S::<T>(x, ..), y", .rest = ", y"},
      {.input = "S { a, b: 1, .. }, y", .rest = ", y"},
      {.input = "S {}, y", .rest = ", y"},
      {.input = "&x, y", .rest = ", y"},
      {.input = "&mut x, y", .rest = ", y"},
      {.input = "&&x, y", .rest = ", y"},
      {.input = "&(a, b), y", .rest = ", y"},
      {.input = "&&mut [x], y", .rest = ", y"},
      {.input = "[&.., x], y", .rest = ", y"},
      {.input = "&(..=5), y", .rest = ", y"},
      {.input = "a | b, y", .rest = ", y"},
      {.input = "| a | b, y", .rest = ", y"},
      {.input = "Some(A | B) | None, y", .rest = ", y"},
      {.input = "(a | b, c), y", .rest = ", y"},
      {.input = "[| a | b], y", .rest = ", y"},
      {.input = "box p, y", .rest = ", y"},
      {.input = "box Some(ref x), y", .rest = ", y"},
      {.input = "m!(x), y", .rest = ", y"},
      {.input = "a::m![x] | m! {}, y", .rest = ", y"},
      {.input = "$[p] | x, y", .rest = ", y"},
      {.input = "$[lo]..=$[hi], y", .rest = ", y"},
      // Tokens that end a pattern are left to the caller.
      {.input = "x in y", .rest = "in y"},
      {.input = "Some(x) = y", .rest = "= y"},
      {.input = "x: u8", .rest = ": u8"},
      {.input = "A | B => b", .rest = "=> b"},
      {.input = "x if y", .rest = "if y"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, pattern);
}

// Closure parameters take no top-level `|`: it closes the list.
TEST(PatternsParse, WithoutTopLevelAlternatives) {
  // The limit holds at the top level only: `(a | b) | c` takes the alternatives inside the
  // parentheses and leaves `| c`. In the row `mut x: u8|` the rest has a space that the input
  // lacks, so `.rest` is not a plain slice of the input text.
  const ValidCase cases[] = {
      {.input = "a | b", .rest = "| b"},      {.input = "(a | b) | c", .rest = "| c"},
      {.input = "&(a, b)| x", .rest = "| x"}, {.input = "mut x: u8|", .rest = ": u8 |"},
      {.input = "1..=2|", .rest = "|"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, no_top_alt);
}

TEST(PatternsParse, MalformedPatterns) {
  // `.at` is the line and column, both from 1, of the token blamed, or `call site` when the input
  // ran out and no token is left to blame. In the last row `y` follows two spaces, `x` and a space
  // on the second line, hence 2:5. Range errors point at the operator, not at the operand before
  // it: `&1..=5` gives 1:3. The row `&0...9` also fixes a precedence, since it expects the message
  // about `...` and not the one about ambiguity.
  const InvalidCase cases[] = {
      {.input = "", .message = "unexpected end of input, expected a pattern", .at = "call site"},
      {.input = "fn", .message = "expected a pattern", .at = "1:1"},
      {.input = "+", .message = "expected a pattern", .at = "1:1"},
      {.input = "{}", .message = "expected a pattern", .at = "1:1"},
      {.input = "(a, fn)", .message = "expected a pattern", .at = "1:5"},
      {.input = "(a b)", .message = "expected `,`", .at = "1:4"},
      {.input = "&1..=5",
       .message = "the range pattern here has ambiguous interpretation: put it in parentheses",
       .at = "1:3"},
      {.input = "box 1..2",
       .message = "the range pattern here has ambiguous interpretation: put it in parentheses",
       .at = "1:6"},
      {.input = "&..=5",
       .message = "the range pattern here has ambiguous interpretation: put it in parentheses",
       .at = "1:2"},
      {.input = "box ..x",
       .message = "the range pattern here has ambiguous interpretation: put it in parentheses",
       .at = "1:5"},
      {.input = "1...5", .message = "`...` range patterns are deprecated: use `..=`", .at = "1:2"},
      {.input = "&0...9", .message = "`...` range patterns are deprecated: use `..=`", .at = "1:3"},
      {.input = "1..=", .message = "inclusive range with no end: `..=` needs an end", .at = "1:2"},
      {.input = "..=, x", .message = "inclusive range with no end: `..=` needs an end", .at = "1:1"},
      {.input = "a || b",
       .message = "unexpected token `||` in pattern: use a single `|` between alternatives",
       .at = "1:3"},
      {.input = "- x", .message = "expected a literal after `-` in a pattern", .at = "1:1"},
      {.input = "ref 1", .message = "expected identifier", .at = "1:5"},
      {.input = "mut fn", .message = "expected identifier, found keyword `fn`", .at = "1:5"},
      {.input = "x @", .message = "unexpected end of input, expected a pattern", .at = "call site"},
      {.input = "a |", .message = "unexpected end of input, expected a pattern", .at = "call site"},
      {.input = "m! x", .message = "expected `(`, `[` or `{` after `!` of a macro invocation", .at = "1:4"},
      {.input = "const x", .message = "expected `{` after `const` in a pattern", .at = "1:7"},
      {.input = "Some(\n  x y)", .message = "expected `,`", .at = "2:5"},
  };
  for (const InvalidCase& k : cases) testing::expect_invalid(k, pattern);
}

TEST(PatternsParse, RangeAndRender) {
  // The tail `=> y` is not part of the pattern, so a range that ran too far would show up in the
  // rendered tokens.
  testing::Parsed p = testing::lex_for_test("Some(ref x @ 1..=9) | None => y");
  Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
  auto pat = parse_pattern(c);
  // This has to be an ASSERT: the lines below read the value, which a failed parse does not have.
  ASSERT_TRUE(pat.ok()) << pat.error().message;
  // The range ends where the cursor stands after the parse, so the next token to read is the first
  // one outside the pattern.
  EXPECT_EQ(pat.value().range.end, c.index());
  TokenWriter out;
  render_pattern(out, p.lexed.tokens, pat.value());
  // The range holds token positions, so it is rendered with the same buffer it was parsed from. A
  // result of nullopt means that no token differs.
  EXPECT_EQ(host::token_diff(out, p.lexed.tokens, "Some(ref x @ 1..=9) | None"), std::nullopt);
}

// Parses one pattern and returns "ok" if it used up the whole buffer, "stopped early" if tokens
// are left, or else the error message. The context is new for each call, so no depth carries over
// from an earlier parse.
static std::string parse_message(const TokenBuffer& buf) {
  host::ParseContext ctx;
  Cursor c = Cursor::whole(buf, ctx);
  auto r = parse_pattern(c);
  // Checked before the result is looked at, so it covers failures too: an error raised hundreds of
  // levels down must still bring the depth back to zero.
  EXPECT_EQ(ctx.depth, 0u);
  if (r) return c.at_end() ? "ok" : "stopped early";
  return r.error().message;
}

TEST(PatternsDepth, DeepNestingIsOneCleanError) {
  // The inputs below nest 100,000 levels, far beyond the 256 allowed. The parser must give up at
  // the limit, since recursion that followed the input all the way down could exhaust the stack.
  const std::string too_deep = "nesting is too deep: more than 256 levels";
  for (Delim d : {Delim::Paren, Delim::Bracket}) {
    TokenBuffer buf;
    // The groups go straight into the buffer, so no source text is lexed here. Each group opened
    // needs its close in the second loop.
    for (int i = 0; i < 100'000; ++i) buf.open_group(d, SpanId{1}, SpanId{1});
    buf.push_ident("x", false, SpanId{1});
    for (int i = 0; i < 100'000; ++i) buf.close_group(SpanId{1});
    EXPECT_EQ(parse_message(buf), too_deep) << "delimiter " << static_cast<int>(d);
  }
  // `x @ x @ ... _` has no delimiters at all, yet each `@` starts a pattern inside the one before,
  // so it must count towards the same limit.
  std::string bindings;
  for (int i = 0; i < 100'000; ++i) bindings += "x @ ";
  bindings += "_";
  EXPECT_EQ(parse_message(host::lex_for_test(bindings).tokens), too_deep);
}

TEST(PatternsDepth, LongChainsAreNotNesting) {
  // Alternatives stand side by side, so 100,001 of them must parse without using up the 256
  // levels.
  std::string alternatives = "A";
  for (int i = 0; i < 100'000; ++i) alternatives += " | A";
  EXPECT_EQ(parse_message(host::lex_for_test(alternatives).tokens), "ok");
  // Each `&mut` wraps the pattern after it, but a run of them must not be charged one level
  // apiece, or this input would fail like the nested groups above.
  std::string references;
  for (int i = 0; i < 100'000; ++i) references += "&mut ";
  references += "x";
  EXPECT_EQ(parse_message(host::lex_for_test(references).tokens), "ok");
}

}  // namespace
}  // namespace lv::syntax
