// Helpers for tests of every layer: lex a fixture, compare tokens with expected
// Rust text, compare spans of chosen tokens. They return descriptions instead of
// asserting, so the core does not depend on a test framework; a test writes
//
//   const source::Lexed in = host::lex_for_test("struct S<T> where T: Copy;");
//   ...parse `in.tokens`, render into `TokenWriter out`...
//   if (auto diff = host::token_diff(out, in.tokens, "impl < T > S < T >")) ADD_FAILURE() << *diff;
//   EXPECT_EQ(host::token_diff(buf, "a :: b"), std::nullopt) << "input: " << input;
//
// Expected text is lexed with source::lex, so it follows the lexer's rules:
//   - tokens are compared one by one: kind, identifier text and raw flag, literal
//     text (exactly: `"a"` is not `r"a"`), punctuation character, delimiter;
//   - jointness is compared too: write `::` for a joint `:` followed by `:`, and
//     `: :` for two alone ones; `'a` is a joint `'` and the identifier `a`;
//     punctuation before an identifier, literal, group or space is alone;
//   - doc comments in the expected text stand for `#[doc = "..."]`.
// A mismatch names the first differing token (its index and both sides) and
// prints both streams as Rust text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "host/output.h"
#include "host/tokens.h"
#include "source/lexer.h"

namespace lv::host {

// Lexes `source` or throws std::runtime_error with the lexer's message and
// line:column; for fixtures that are known to lex.
source::Lexed lex_for_test(std::string_view source);

// Nothing when `actual` holds exactly the tokens of `expected_rust`; otherwise a
// description of the first difference. A fixture that does not lex is reported
// as a difference too.
std::optional<std::string> token_diff(const TokenBuffer& actual, std::string_view expected_rust);

// The same against an expected buffer, for round trips (parse, render, compare
// with the input) and for streams with none-delimited groups, which Rust text
// cannot write.
std::optional<std::string> token_diff(const TokenBuffer& actual, const TokenBuffer& expected);

// The same for an output: compares source::materialize(out, input) (see source/print.h) with
// `expected_rust`. An output that cannot be materialized is reported.
std::optional<std::string> token_diff(const TokenWriter& out, const TokenBuffer& input, std::string_view expected_rust);

// The span one token should have. For an Open this is its whole span; use
// `open_span` to check its opening delimiter's span instead.
struct SpanCheck {
  uint32_t token = 0;
  SpanId span;
  bool open_span = false;
};

// Nothing when every check holds; otherwise every failing check, each with the
// token's index and text, followed by the whole stream with spans
// (to_span_text). A token index past the end is a failure.
std::optional<std::string> span_diff(const TokenBuffer& actual, std::initializer_list<SpanCheck> checks);

// Nothing when every token in [first, last) (flat indices, groups' Open and
// Close included) has span `span`; otherwise the ones that do not.
std::optional<std::string> uniform_span_diff(const TokenBuffer& actual, uint32_t first, uint32_t last, SpanId span);

// The flat index of the `nth` (from 0) token that reads as `text` (see
// source::token_text in source/print.h: `foo`, `r#foo`, `+`, `"lit"`, `(`, `)`), or nothing.
std::optional<uint32_t> find_token(const TokenBuffer& buf, std::string_view text, uint32_t nth = 0);

// The stream with every token's span id: `a@1 +@2 (@3/4 b@5 )@6` (an Open shows
// its whole span, then its opening delimiter's). Joint punctuation is marked by
// a `~` before the `@`.
std::string to_span_text(const TokenBuffer& buf);

}  // namespace lv::host
