// The source lexer: Rust source text to the token model, with a source map that
// gives every span id its line and column. Inside the compiler the macro input
// arrives as tokens from the host, but the core still lexes text of its own:
// the quasi-quoter (syntax/quote.h) lexes each template once, the first time it
// is used. The expansion tool, tests, benchmarks and fuzzing lex whole files.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "host/tokens.h"
#include "source/source_map.h"

namespace lv::source {

struct Lexed {
  host::TokenBuffer tokens;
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

}  // namespace lv::source
