/*
 * Pins the compile-error form from two sides: its text, compared with source text by token_diff,
 * and the spans on the tokens of the materialized buffer. Half-open index ranges cut that buffer
 * where the span changes, so the numbers depend on how many tokens the form has. The form is
 * rendered without a span table, with one, and for a diagnostic that has notes.
 */
#include "host/compile_error.h"

#include <gtest/gtest.h>

#include "host/testing.h"
#include "source/print.h"

namespace lv::host {
namespace {

const TokenBuffer kNoInput;

TEST(CompileError, TokensAndSpans) {
  TokenWriter out;
  render_compile_error(out, nullptr, Error{"expected `;`, found \"x\"", SpanId{3}, SpanId{8}});
  EXPECT_EQ(token_diff(out, kNoInput, "::core::compile_error!{\"expected `;`, found \\\"x\\\"\"}"), std::nullopt);
  TokenBuffer buf = source::materialize(out, kNoInput);
  // `::core::compile_error!` carries the start span, the braces and the message
  // the end span.
  EXPECT_EQ(uniform_span_diff(buf, 0, 7, SpanId{3}), std::nullopt);
  // Tokens 7, 8 and 9 are the opening brace, the literal and the closing brace.
  EXPECT_EQ(uniform_span_diff(buf, 7, 10, SpanId{8}), std::nullopt);
  EXPECT_EQ(span_diff(buf, {{.token = 7, .span = SpanId{8}, .open_span = true}}), std::nullopt);
  EXPECT_FALSE(buf.joint(TokenIndex{6})) << "`!` is alone before the group";
}

// With the invocation's table, `::core` resolves at the call site, located at
// the start span; the rest is as without one. An error at the call site itself
// derives nothing.
TEST(CompileError, RootResolvesAtTheCallSite) {
  SpanTable spans(10);
  TokenWriter out;
  render_compile_error(out, &spans, Error{"bad", SpanId{3}, SpanId{8}});
  TokenBuffer buf = source::materialize(out, kNoInput);
  ASSERT_EQ(spans.joins().size(), 1u);
  // The table was built with 10, and the first span derived from it gets that id.
  const SpanId root{10};
  EXPECT_EQ(spans.derived(root).kind, Derivation::Located);
  EXPECT_EQ(spans.derived(root).first, SpanId::call_site());
  EXPECT_EQ(spans.derived(root).last, SpanId{3});
  // Only the first `::` (tokens 0 and 1) and `core` (token 2) carry the derived span; the second
  // `::` starts at 3.
  EXPECT_EQ(uniform_span_diff(buf, 0, 3, root), std::nullopt);
  EXPECT_EQ(uniform_span_diff(buf, 3, 7, SpanId{3}), std::nullopt);
  EXPECT_EQ(uniform_span_diff(buf, 7, 10, SpanId{8}), std::nullopt);

  TokenWriter at_call_site;
  render_compile_error(at_call_site, &spans, Error{"bad", SpanId::call_site(), SpanId::call_site()});
  // Still the single join left by the first rendering.
  EXPECT_EQ(spans.joins().size(), 1u);
  EXPECT_EQ(uniform_span_diff(source::materialize(at_call_site, kNoInput), 0, 10, SpanId::call_site()), std::nullopt);
}

TEST(CompileError, DiagnosticWithNotes) {
  TokenWriter out;
  render_diagnostic_as_errors(
      out, nullptr,
      Diagnostic{
          "duplicate rule `a`", SpanId{4}, {Note{"first defined here", SpanId{2}}, Note{"and here", SpanId{6}}}});
  EXPECT_EQ(token_diff(out, kNoInput,
                       "::core::compile_error!{\"duplicate rule `a`\"}"
                       "::core::compile_error!{\"note: first defined here\"}"
                       "::core::compile_error!{\"note: and here\"}"),
            std::nullopt);
  TokenBuffer buf = source::materialize(out, kNoInput);
  // Ten tokens per message: the error fills 0 to 9, the notes 10 to 19 and 20 to 29.
  EXPECT_EQ(uniform_span_diff(buf, 0, 10, SpanId{4}), std::nullopt);
  EXPECT_EQ(uniform_span_diff(buf, 10, 20, SpanId{2}), std::nullopt);
  EXPECT_EQ(uniform_span_diff(buf, 20, 30, SpanId{6}), std::nullopt);
}

}  // namespace
}  // namespace lv::host
