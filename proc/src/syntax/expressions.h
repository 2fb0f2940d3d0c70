// Expressions with the compiler's precedence and associativity. Contents of
// blocks, match bodies, struct-literal bodies and macro invocations are delimited
// by their group and left to the compiler, which re-reads them with the user's
// spans; everything else is parsed to find where the expression ends.
#pragma once

#include "syntax/common.h"

namespace lv::syntax {

struct Expr {
  TokenRange range;
};

// A full expression: reads as far as an expression can go and stops before a
// token that cannot continue it (`,`, `:` but not `::`, `;`, `=>`, `->`, `<-`,
// a second `..` after a range, the scope's end, ...) at its own nesting level,
// leaving that token to the caller. An invisible group (a `$e:expr` fragment)
// is one operand. Errors, at the offending token: "expected an expression"
// when none starts here ("unexpected end of input, expected an expression" at
// the scope's end), "comparison operators cannot be chained: ...", "`<` is
// interpreted as a start of generic arguments for `T`, not a comparison: ..."
// after a cast, "cast cannot be followed by ...", "inclusive range with no
// end: ...", "struct literals are not allowed here: ..." (no-struct heads),
// "expected an expression, found `let` statement" outside conditions, and
// "nesting is too deep: ..." past the depth budget.
//   ^a + b * c.d::<u8>()?, next
Result<Expr> parse_expr(Cursor& c);
// The same, without struct literals at the top level (the heads of `if`,
// `while`, `match` and `for`): `if x == S {}` reads `x == S`.
Result<Expr> parse_expr_no_struct(Cursor& c);

// Whether the next token can start an expression, as the compiler decides
// whether `return`, `break` and `yield` take a value: literals, groups, paths
// and the keywords that begin expressions, prefix operators, `|`, `..`, `<`,
// `::`, `#` and labels. `_` cannot: it is a value only where one is required.
bool can_begin_expr(const Cursor& c);

// Copies the expression's tokens.
void render_expr(TokenWriter& out, const TokenBuffer& buf, const Expr& e);

}  // namespace lv::syntax
