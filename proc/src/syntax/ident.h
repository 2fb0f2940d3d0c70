// Identifiers, keywords and lifetimes.
#pragma once

#include <string_view>

#include "syntax/common.h"

namespace lv::syntax {

// An identifier token of the input (raw or not; its text has no `r#`).
struct Ident {
  TokenIndex token;
};

// A lifetime: the apostrophe and the identifier after it.
struct Lifetime {
  TokenIndex apostrophe;
  TokenIndex ident;
  TokenRange range() const { return TokenRange{apostrophe, TokenIndex{ident.v + 1}}; }
};

// True for the strict and reserved keywords of edition 2021 (keywords.h; `self`,
// `Self`, `super`, `crate` included; weak keywords such as `union` are
// identifiers; `_` is not a keyword but is no identifier either).
bool is_keyword(std::string_view text);

// A non-keyword identifier; raw identifiers are accepted, `_` is not.
//   ^name   Errors: "expected identifier", "expected identifier, found keyword `X`".
Result<Ident> parse_ident(Cursor& c);
// Any identifier, keywords included (a rule may be named `type`); `_` names
// nothing and is refused like a non-identifier. Error: "expected identifier".
Result<Ident> parse_any_ident(Cursor& c);
// `'a`, `'static`, `'_`. Error: "expected lifetime".
Result<Lifetime> parse_lifetime(Cursor& c);

}  // namespace lv::syntax
