// The contextual keywords of a grammar definition: `grammar`, `from` and
// `try_from`. Each matches one identifier by its text; a raw identifier of the
// same word does not match, and none of them is reserved, so rules may still be
// named after them.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/cursor.h"
#include "host/error.h"
#include "host/tokens.h"

namespace lv::grammar {

enum class Keyword : uint8_t { Grammar, From, TryFrom };

// The keyword as written: "grammar", "from", "try_from".
std::string_view keyword_text(Keyword k);

// A parsed keyword: its token and that token's span.
struct KeywordToken {
  host::TokenIndex token;
  host::SpanId span;
};

// True when the next token is the keyword (a plain identifier with its text).
// Consumes nothing.
bool peek_keyword(const host::Cursor& c, Keyword k);

// Consumes the keyword.
//   ^grammar G<str> { ... }
// Error: "expected `grammar`" (resp. `from`, `try_from`) at the next token; at
// the end of the scope "unexpected end of input, expected `grammar`" at the
// scope's end.
host::Result<KeywordToken> parse_keyword(host::Cursor& c, Keyword k);

}  // namespace lv::grammar
