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

// Every token gets a span id of its own; a group gets three (whole, open, close).
// Doc comments become `#[doc = "..."]` (inner ones `#![doc = "..."]`); other
// comments vanish. Punctuation is joint when the next character is punctuation,
// as the compiler gives it. Errors: unterminated strings, chars and comments,
// unbalanced or mismatched delimiters, stray characters.
std::variant<Lexed, LexError> lex(std::string_view source);

}  // namespace lv::host
