#include "host/tokens.h"

#include <gtest/gtest.h>

#include "host/testing.h"

namespace lv::host {
namespace {

// Copying every token of a buffer gives it back, groups and spans included;
// with a span given, every span is that one.
TEST(TokenBuffer, PushCopyKeepsEveryKindAndSpan) {
  const source::Lexed in = lex_for_test("r#fn x :: 'a \"s\" 1u8 ( [ y ] { } ) ;");
  TokenBuffer copy;
  TokenBuffer respanned;
  for (uint32_t i = 0; i < in.tokens.size(); ++i) {
    copy.push_copy(in.tokens, TokenIndex{i});
    respanned.push_copy(in.tokens, TokenIndex{i}, SpanId{7});
  }
  EXPECT_EQ(token_diff(copy, in.tokens), std::nullopt);
  EXPECT_EQ(to_span_text(copy), to_span_text(in.tokens));
  EXPECT_EQ(token_diff(respanned, in.tokens), std::nullopt);
  EXPECT_EQ(uniform_span_diff(respanned, 0, respanned.size(), SpanId{7}), std::nullopt);
  EXPECT_EQ(span_diff(respanned, {{.token = 9, .span = SpanId{7}, .open_span = true}}), std::nullopt);
}

}  // namespace
}  // namespace lv::host
