/*
 * Checks materialize and to_rust_text from both ends. The materialize tests record output in a
 * TokenWriter, rebuild it and compare tokens and spans with token_diff and span_diff, where
 * nullopt means no difference. The text tests compare the exact spacing, and for lexed sources
 * also lex the printed text again to see that nothing was lost. Token indices in the checks count
 * positions in the rebuilt buffer unless they index the input.
 */
#include "source/print.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/testing.h"
#include "source/lexer.h"

namespace lv::source {
namespace {

using namespace lv::host;  // NOLINT: the token model these tests build and read

TEST(Materialize, FreshTokensAndLiteralForms) {
  TokenBuffer input;
  TokenWriter out;
  out.ident("fn", SpanId{3});
  out.raw_ident("type", SpanId{4});
  // One call writes two Punct tokens with the same span, as does the lifetime below for its
  // apostrophe and name; hence the repeated spans 5 and 6 in the check.
  out.op("::", SpanId{5});
  out.lifetime("input", SpanId{6});
  out.open(Delim::Paren, SpanId{7});
  out.string_literal("say \"hi\"\n\\", SpanId{8});
  out.punct(',', Spacing::Alone, SpanId{0});
  out.usize_literal(42, SpanId{9});
  out.punct(',', Spacing::Alone, SpanId{0});
  // The shift binds tighter than the `|`, so this is 2^40 + 7 = 1099511627783, a value too big for
  // 32 bits that fails if the upper half is dropped.
  out.usize_literal(uint64_t{1} << 40 | 7, SpanId{9});
  out.punct(',', Spacing::Alone, SpanId{0});
  out.literal("b'x'", SpanId{10});
  // No span is passed here; the Close, token 14, is expected to carry the group's span 7.
  out.close();
  TokenBuffer buf = materialize(out, input);
  EXPECT_EQ(token_diff(buf, "fn r#type :: 'input (\"say \\\"hi\\\"\\n\\\\\", 42usize, 1099511627783usize, b'x')"),
            std::nullopt);
  EXPECT_EQ(span_diff(buf, {{.token = 0, .span = SpanId{3}},
                            {.token = 1, .span = SpanId{4}},
                            {.token = 2, .span = SpanId{5}},
                            {.token = 3, .span = SpanId{5}},
                            {.token = 4, .span = SpanId{6}},
                            {.token = 5, .span = SpanId{6}},
                            {.token = 6, .span = SpanId{7}},
                            {.token = 6, .span = SpanId{7}, .open_span = true},
                            {.token = 7, .span = SpanId{8}},
                            {.token = 14, .span = SpanId{7}}}),
            std::nullopt);
  EXPECT_EQ(buf.close_of(TokenIndex{6}), TokenIndex{14});
}

TEST(Materialize, CopiesKeepTheInputsTextAndSpans) {
  // Token indices: `a` 0, `[` 1, `b` 2, `(` 3, `c` 4, `,` 5, `'d'` 6, `)` 7, `]` 8, `r#e` 9,
  // `1.5f32` 10.
  const Lexed in = lex_for_test("a [b (c, 'd')] r#e 1.5f32");
  const TokenBuffer& t = in.tokens;
  TokenWriter out;
  out.ident("x", SpanId{0});
  // The group `[b (c, 'd')]` as one copy, then `r#e` and the literal.
  out.copy(TokenIndex{1});
  out.open(Delim::Brace, SpanId{0});
  out.copy_range(t, TokenRange{TokenIndex{9}, TokenIndex{t.size()}});
  out.close();
  TokenBuffer buf = materialize(out, t);
  EXPECT_EQ(token_diff(buf, "x [b (c, 'd')] {r#e 1.5f32}"), std::nullopt);
  // Every copied token has its input span; a copied group its three spans.
  for (uint32_t k = 1; k <= 8; ++k) {
    EXPECT_EQ(buf[TokenIndex{k}].span, t[TokenIndex{k}].span) << "token " << k << ": " << to_span_text(buf);
  }
  EXPECT_EQ(buf.open_span(TokenIndex{1}), t.open_span(TokenIndex{1}));
  EXPECT_EQ(buf.open_span(TokenIndex{3}), t.open_span(TokenIndex{3}));
  EXPECT_EQ(buf[TokenIndex{10}].span, t[TokenIndex{9}].span);
  EXPECT_EQ(buf[TokenIndex{11}].span, t[TokenIndex{10}].span);
  EXPECT_TRUE(buf.is_raw(TokenIndex{10}));
}

TEST(Materialize, RejectsBrokenOutput) {
  const Lexed in = lex_for_test("a (b)");
  TokenWriter unclosed;
  unclosed.open(Delim::Paren, SpanId{0});
  EXPECT_THROW(materialize(unclosed, in.tokens), std::logic_error);
  TokenWriter past_end;
  // The input has four tokens, 0 to 3, so 4 is the first index past the end, and 3, used below, is
  // the Close of `(b)`. The throw is expected from materialize, not from recording the copy.
  past_end.copy(TokenIndex{4});
  EXPECT_THROW(materialize(past_end, in.tokens), std::logic_error);
  TokenWriter of_close;
  of_close.copy(TokenIndex{3});
  EXPECT_THROW(materialize(of_close, in.tokens), std::logic_error);
}

TEST(ToRustText, PrintsTokensAsTheyRead) {
  struct Case {
    std::string_view source;
    std::string_view text;
  };
  const Case cases[] = {
      {.source = "a::b", .text = "a :: b"},
      {.source = "fn f<'a>(x: &'a T) -> u8 {}", .text = "fn f < 'a > (x : & 'a T) -> u8 {}"},
      {.source = "f(a, b);", .text = "f (a, b);"},
      {.source = "x += 1", .text = "x += 1"},
      {.source = "+ =", .text = "+ ="},
      {.source = "x.0.1", .text = "x . 0.1"},
      {.source = "r#type", .text = "r#type"},
      {.source = "1..=2", .text = "1 ..= 2"},
      {.source = "/// d", .text = "# [doc = \" d\"]"},
      {.source = "#![a]", .text = "#! [a]"},
      {.source = "+ , ,", .text = "+ , ,"},
      {.source = "\"s\" 'c' b\"x\"", .text = "\"s\" 'c' b\"x\""},
      {.source = "", .text = ""},
  };
  for (const Case& c : cases) {
    const Lexed in = lex_for_test(c.source);
    std::string text = to_rust_text(in.tokens);
    EXPECT_EQ(text, c.text) << "source: " << c.source;
    // Lexing the printed text gives the same tokens back.
    EXPECT_EQ(token_diff(in.tokens, text), std::nullopt) << "source: " << c.source;
  }
}

TEST(ToRustText, WrittenStreamsThatTextCannotShowExactly) {
  // Built by hand because lexing cannot produce it: a none-delimited group has no spelling, and
  // `//` in a source starts a comment.
  TokenBuffer buf;
  // A none-delimited group prints its contents.
  buf.push_ident("a", false, SpanId{0});
  buf.open_group(Delim::None, SpanId{0}, SpanId{0});
  buf.push_ident("b", false, SpanId{0});
  buf.push_punct('+', Spacing::Alone, SpanId{0});
  buf.close_group(SpanId{0});
  buf.push_punct('/', Spacing::Joint, SpanId{0});
  // A joint `/` before `/` stays apart: `//` would start a comment.
  buf.push_punct('/', Spacing::Joint, SpanId{0});
  buf.push_punct('*', Spacing::Alone, SpanId{0});
  EXPECT_EQ(to_rust_text(buf), "a b + / / *");
}

}  // namespace
}  // namespace lv::source
