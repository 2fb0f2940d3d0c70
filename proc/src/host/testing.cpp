/*
 * Lexes fixtures and compares token streams and spans, giving a mismatch back as text. The three
 * token comparisons form a chain: a writer is materialized into a buffer, expected Rust text is
 * lexed into another, and the two buffers are compared token by token through their descriptions.
 * The span checks instead gather their failures into one string and end it with the stream in span
 * notation.
 */
#include "host/testing.h"

#include <stdexcept>

#include "source/print.h"

namespace lv::host {

source::Lexed lex_for_test(std::string_view source) {
  // The lexer returns either tokens or an error, so the error alternative is tested first;
  // std::get below would throw std::bad_variant_access on the wrong one.
  auto r = source::lex(source);
  if (auto* e = std::get_if<source::LexError>(&r)) {
    throw std::runtime_error("fixture does not lex: " + std::to_string(e->pos.line) + ":" + std::to_string(e->pos.col) +
                             ": " + e->message + "\n  fixture: " + std::string(source));
  }
  return std::get<source::Lexed>(std::move(r));
}

// Everything the comparison looks at, in words: two tokens are equal exactly
// when their descriptions are.
static std::string describe(const TokenBuffer& buf, TokenIndex i) {
  const Token& t = buf[i];
  switch (t.kind) {
    case TokenKind::Ident:
      return (buf.is_raw(i) ? "raw identifier `" : "identifier `") + source::token_text(buf, i) + "`";
    case TokenKind::Punct:
      return "punct `" + source::token_text(buf, i) + (buf.joint(i) ? "` (joint)" : "` (alone)");
    case TokenKind::Literal:
      return "literal `" + source::token_text(buf, i) + "`";
    case TokenKind::Open:
      return buf.delim(i) == Delim::None ? "start of a none-delimited group" : "`" + source::token_text(buf, i) + "`";
    case TokenKind::Close:
      return buf.delim(i) == Delim::None ? "end of a none-delimited group" : "`" + source::token_text(buf, i) + "`";
  }
  return "?";
}

static std::string both_sides(const TokenBuffer& actual, const TokenBuffer& expected) {
  return "\n  expected: " + source::to_rust_text(expected) + "\n  actual:   " + source::to_rust_text(actual);
}

std::optional<std::string> token_diff(const TokenBuffer& actual, const TokenBuffer& expected) {
  // Only the shared prefix is compared here, which keeps both indices in range. With 4 actual and
  // 2 expected tokens n is 2, and the length checks below report the rest.
  uint32_t n = actual.size() < expected.size() ? actual.size() : expected.size();
  for (uint32_t k = 0; k < n; ++k) {
    std::string a = describe(actual, TokenIndex{k});
    std::string e = describe(expected, TokenIndex{k});
    if (a != e) {
      return "token " + std::to_string(k) + " differs: expected " + e + ", found " + a + both_sides(actual, expected);
    }
  }
  // The prefix matched, so n is the shorter length and also the index of the first token that only
  // the longer stream has.
  if (actual.size() < expected.size()) {
    return "the tokens end after " + std::to_string(n) + " of " + std::to_string(expected.size()) +
           " expected; next expected " + describe(expected, TokenIndex{n}) + both_sides(actual, expected);
  }
  if (actual.size() > expected.size()) {
    return std::to_string(actual.size() - n) + " tokens more than the " + std::to_string(n) + " expected, from token " +
           std::to_string(n) + ": " + describe(actual, TokenIndex{n}) + both_sides(actual, expected);
  }
  return std::nullopt;
}

std::optional<std::string> token_diff(const TokenBuffer& actual, std::string_view expected_rust) {
  auto r = source::lex(expected_rust);
  if (auto* e = std::get_if<source::LexError>(&r)) {
    return "the expected text does not lex: " + std::to_string(e->pos.line) + ":" + std::to_string(e->pos.col) + ": " +
           e->message + "\n  expected: " + std::string(expected_rust) + "\n  actual:   " + source::to_rust_text(actual);
  }
  return token_diff(actual, std::get<source::Lexed>(r).tokens);
}

std::optional<std::string> token_diff(const TokenWriter& out, const TokenBuffer& input,
                                      std::string_view expected_rust) {
  TokenBuffer actual;
  // Only std::logic_error and what derives from it becomes a description, such as the one
  // close_group throws when no group is open; other exceptions reach the caller.
  try {
    actual = source::materialize(out, input);
  } catch (const std::logic_error& e) {
    return std::string("the output cannot be materialized: ") + e.what();
  }
  return token_diff(actual, expected_rust);
}

std::optional<std::string> span_diff(const TokenBuffer& actual, std::initializer_list<SpanCheck> checks) {
  std::string failures;
  for (const SpanCheck& c : checks) {
    // operator[] does not check its index, so this test has to come before the token is read.
    if (c.token >= actual.size()) {
      failures +=
          "\n  token " + std::to_string(c.token) + ": past the end (" + std::to_string(actual.size()) + " tokens)";
      continue;
    }
    TokenIndex i{c.token};
    // The opening delimiter's span is kept in field b, which holds a text length for identifiers
    // and literals, so only an Open may be asked for it.
    if (c.open_span && actual[i].kind != TokenKind::Open) {
      failures += "\n  token " + std::to_string(c.token) + " `" + source::token_text(actual, i) + "`: not a group open";
      continue;
    }
    SpanId got = c.open_span ? actual.open_span(i) : actual[i].span;
    if (got != c.span) {
      failures += "\n  token " + std::to_string(c.token) + " `" + source::token_text(actual, i) + "`" +
                  (c.open_span ? " (opening delimiter)" : "") + ": span " + std::to_string(got.v) + ", expected " +
                  std::to_string(c.span.v);
    }
  }
  if (failures.empty()) return std::nullopt;
  return "spans differ:" + failures + "\n  tokens: " + to_span_text(actual);
}

std::optional<std::string> uniform_span_diff(const TokenBuffer& actual, uint32_t first, uint32_t last, SpanId span) {
  std::string failures;
  if (last > actual.size()) {
    failures +=
        "\n  the range ends at " + std::to_string(last) + ", past the " + std::to_string(actual.size()) + " tokens";
    // Clamping keeps the loop in range and lets the remaining tokens be checked as well. The
    // failure recorded above still makes the result a mismatch: 0..4 over 3 tokens checks 0 to 2
    // and reports the range.
    last = actual.size();
  }
  for (uint32_t k = first; k < last; ++k) {
    TokenIndex i{k};
    if (actual[i].span != span) {
      failures += "\n  token " + std::to_string(k) + " `" + source::token_text(actual, i) + "`: span " +
                  std::to_string(actual[i].span.v);
    }
  }
  if (failures.empty()) return std::nullopt;
  return "tokens " + std::to_string(first) + ".." + std::to_string(last) + " should all have span " +
         std::to_string(span.v) + ":" + failures + "\n  tokens: " + to_span_text(actual);
}

std::optional<uint32_t> find_token(const TokenBuffer& buf, std::string_view text, uint32_t nth) {
  for (uint32_t k = 0; k < buf.size(); ++k) {
    if (source::token_text(buf, TokenIndex{k}) == text) {
      // nth counts down the matches still to be skipped, so in `a + (a)` nth 1 passes over token 0
      // and gives 3.
      if (nth == 0) return k;
      --nth;
    }
  }
  return std::nullopt;
}

std::string to_span_text(const TokenBuffer& buf) {
  std::string out;
  for (uint32_t k = 0; k < buf.size(); ++k) {
    TokenIndex i{k};
    const Token& t = buf[i];
    if (!out.empty()) out += ' ';
    std::string text = source::token_text(buf, i);
    // Guillemets stand in for the delimiters of a none-delimited group, which have no text;
    // without them only the span would show.
    if (text.empty()) text = t.kind == TokenKind::Open ? "«" : "»";
    out += text;
    if (buf.joint(i)) out += '~';
    out += '@' + std::to_string(t.span.v);
    if (t.kind == TokenKind::Open) out += '/' + std::to_string(buf.open_span(i).v);
  }
  return out;
}

}  // namespace lv::host
