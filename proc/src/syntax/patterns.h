// Patterns, as closure parameters, `let`, `if let`, `while let` and `for` need
// them.
#pragma once

#include "syntax/common.h"

namespace lv::syntax {

struct Pattern {
  TokenRange range;
};

// A pattern with top-level alternatives: `Some(x) | None`.
//   let ^(a, ref mut b @ 1..=9, ..) = ...
Result<Pattern> parse_pattern(Cursor& c);
// A pattern without top-level `|` (closure parameters: `|a, b|`).
Result<Pattern> parse_pattern_no_top_alt(Cursor& c);

// Copies the pattern's tokens.
void render_pattern(TokenWriter& out, const TokenBuffer& buf, const Pattern& p);

}  // namespace lv::syntax
