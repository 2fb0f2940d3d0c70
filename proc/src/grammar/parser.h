// The parser of a `define!` input: the grammar header, the rule definitions and
// their bodies, into the records of model.h. Rust fragments are read by the
// syntax layer; every optional part is decided on the next token only.
#pragma once

#include "grammar/model.h"
#include "host/cursor.h"
#include "host/error.h"
#include "host/spans.h"

namespace lv::grammar {

// The whole input of one invocation: attributes, visibility, `grammar`, the name
// (no keyword, no `_`), `<`, the input type, `>`, then the brace group of rules;
// nothing may follow the group ("unexpected token").
//   ^#[doc = "x"] pub grammar G<str> { a -> u8 = "a"; }
// Returns the grammar or the first syntax error. Tokens left inside the
// parentheses of a `from(...)`/`try_from(...)` mapping are reported ("unexpected
// token, expected `)`") only when the rest of the input parsed without error. A
// second rule of the same name is reported as a diagnostic at that rule, with a
// note at the first, and aborts the invocation (requires host::run_reporting
// around the call). Derived spans (rule spans) are added to `spans`.
host::Result<Grammar> parse_grammar(host::Cursor& c, host::SpanTable& spans);

// A rule body: alternatives separated by `:` (a `:` joint to another counts),
// at least one, no trailing separator. Stops before the first token after an
// element that is neither `,` nor `:`.
//   a -> T = ^a, _b : c;
host::Result<RuleGroup> parse_rule_group(host::Cursor& c);

// One alternative: elements separated by `,`, at least one, no trailing
// separator.
//   a -> T = ^a, _b : c;
host::Result<RulePath> parse_rule_path(host::Cursor& c);

// One element: an optional lone `_` (silent), then a full expression. Error at
// the token where the expression should start: "expected an expression".
//   a -> T = ^_ "x", y;
host::Result<ElementTy> parse_element(host::Cursor& c);

}  // namespace lv::grammar
