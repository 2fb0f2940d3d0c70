// The source lexer: Rust source text to the token model, with a source map that
// gives every span id its line and column. It serves the expansion tool, tests,
// benchmarks and fuzzing; inside the compiler the host hands over tokens instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/tokens.h"

namespace lv::host {

// 1-based line; 1-based column counted in characters (as the compiler reports).
struct SourcePos {
  uint32_t line = 0;
  uint32_t col = 0;
  friend constexpr bool operator==(SourcePos, SourcePos) = default;
};

struct SourceSpan {
  SourcePos start;
  SourcePos end;  // just past the last character
};

// Span id -> source position. Id 0, the call site, has line 0.
struct SourceMap {
  std::vector<SourceSpan> spans;
  uint32_t size() const { return static_cast<uint32_t>(spans.size()); }
  const SourceSpan& operator[](SpanId id) const { return spans[id.v]; }
};

struct Lexed {
  TokenBuffer tokens;
  SourceMap map;
};

struct LexError {
  std::string message;
  SourcePos pos;
};

// Every token gets a span id of its own, numbered from 1 in source order; a group
// gets three (whole span on the Open, the opening delimiter's in its `b`, the
// closing delimiter's on the Close). A lifetime is a joint `'` and an identifier.
// Every literal is one token holding its exact source text, suffix included.
// Doc comments become `#[doc = "..."]` (inner ones `#![doc = "..."]`) with the
// comment's text as an escaped string literal, all of those tokens sharing the
// comment's one span id; other comments vanish. Punctuation is joint when the next
// character is an operator character, as the compiler gives it. A shebang line
// and a byte order mark are skipped.
//
// Errors (the first one ends the lex): unterminated strings, raw strings, chars
// and block comments, bad escapes and digits, unbalanced or mismatched
// delimiters, stray characters, invalid UTF-8.
std::variant<Lexed, LexError> lex(std::string_view source);

// The text of a string literal whose value is `value`: quoted, with `"`, `\`,
// line breaks, tabs and other control characters escaped; other bytes as they
// are.
std::string rust_string_literal(std::string_view value);

}  // namespace lv::host
