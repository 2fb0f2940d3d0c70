/*
 * Checks where `parse_expr` and `parse_expr_no_struct` stop, what they report and how deep they
 * may recurse. Most tests are tables of inputs: a valid row states the tokens that must remain
 * after the parse, an invalid row the exact message and position. The later tests drive a `Cursor`
 * by hand to look at the returned range, at rendering and at the depth counter in `ParseContext`.
 * Inputs too large to write out come from two builders and go through one shared helper. The last
 * tests hold `can_begin_expr` to the parser and to the keyword list.
 */
#include "syntax/expressions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing.h"
#include "syntax/ident.h"
#include "syntax/parse_testing.h"

namespace lv::syntax {
namespace {

using host::Delim;
using host::Spacing;
using testing::InvalidCase;
using testing::ValidCase;

// Takes the cursor by reference, so the caller can see how far the parse advanced. That matters
// because a parse that stops early still succeeds, and only the cursor's position shows the
// difference.
auto expr = [](Cursor& c) { return parse_expr(c); };
// The restriction covers the top level of the parsed expression only. Inside parentheses, brackets
// or call arguments struct literals are accepted again.
auto no_struct = [](Cursor& c) { return parse_expr_no_struct(c); };

// Every case writes what follows the expression; `rest` is what the parse left.
TEST(ExpressionsParse, AtomsAndPaths) {
  // Several rows turn on what `<` and `>` mean. In `f::<Vec<Vec<u8>>>() >= x` the `>>>` run closes
  // three lists, and the `>=` after the call is a comparison. In `$[a + b] * c` the bracketed part
  // is a single operand, which may still be called, as in `$[f](x)`, or head a struct literal, as
  // in `$[a::S] { a: 1 }`.
  const ValidCase cases[] = {
      {.input = "1, x", .rest = ", x"},
      {.input = "-1, x", .rest = ", x"},
      {.input = "'c' , x", .rest = ", x"},
      {.input = "b\"bytes\".len(), x", .rest = ", x"},
      {.input = "true && false, x", .rest = ", x"},
      {.input = "_ = f(), x", .rest = ", x"},
      {.input = "Vec::<u8>::new(), x", .rest = ", x"},
      {.input = "f::<A, B>(), x", .rest = ", x"},
      {.input = "HashMap::<K, Vec<V>>::with_capacity(4), x", .rest = ", x"},
      {.input = "<T as Tr>::f(), x", .rest = ", x"},
      {.input = "<Vec<T>>::new() + 1, x", .rest = ", x"},
      {.input = "<<T as A>::B as C>::D, x", .rest = ", x"},
      {.input = "::std::mem::drop(x), y", .rest = ", y"},
      {.input = "self.a + Self::B + super::c + crate::d, x", .rest = ", x"},
      {.input = "r#match + r#type.r#fn, x", .rest = ", x"},
      {.input = "m!(a, b), x", .rest = ", x"},
      {.input = "m![a; 3], x", .rest = ", x"},
      {.input = "m! { a, b: c }, x", .rest = ", x"},
      {.input = "a::m!(x).y + vec![1].len(), z", .rest = ", z"},
      {.input = "S { a, b: 1, ..base }, x", .rest = ", x"},
      {.input = "S::<T> {}, x", .rest = ", x"},
      {.input = "S { a }.a, x", .rest = ", x"},
      {.input = "a::S { a: 1 } == b, x", .rest = ", x"},
      {.input = "(a, b), x", .rest = ", x"},
      {.input = "(a,), x", .rest = ", x"},
      {.input = "(), x", .rest = ", x"},
      {.input = "(a).b, x", .rest = ", x"},
      {.input = "[a, b], x", .rest = ", x"},
      {.input = "[a, b,], x", .rest = ", x"},
      {.input = "[0u8; 4], x", .rest = ", x"},
      {.input = "[[0; N]; 2 * M], x", .rest = ", x"},
      {.input = "[], x", .rest = ", x"},
      {.input = "#[allow(unused)] a + b, x", .rest = ", x"},
      {.input = "$[a + b] * c, x", .rest = ", x"},
      {.input = "$[f](x).y, z", .rest = ", z"},
      {.input = "$[a::S] { a: 1 }.a, z", .rest = ", z"},
      {.input = "<$[T]>::f(), x", .rest = ", x"},
      {.input = "f::<Vec<u8>>(), x", .rest = ", x"},
      {.input = "f::<Vec<Vec<u8>>>() >= x, y", .rest = ", y"},
      // `<` after a path without `::` compares: two comparisons split by `,`.
      {.input = "a < b, c > (d)", .rest = ", c > (d)"},
      {.input = "a::<b, c>(d), x", .rest = ", x"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, expr);
}

TEST(ExpressionsParse, BlocksAndControlFlow) {
  // The operand of `return`, `break` and `yield` is optional, so the next token decides: in
  // `return, x` the comma starts no expression and the parse ends there, while `return a + b`
  // takes the whole sum. After `break` a label is read before the value, so `break 'a value * 2`
  // is the label `'a` with the value `value * 2`. A labeled loop used as the value has to be in
  // parentheses, because its label would otherwise be read as the target of the `break`.
  const ValidCase cases[] = {
      {.input = "{ a; b }, x", .rest = ", x"},
      {.input = "unsafe { f() }, x", .rest = ", x"},
      {.input = "async {}, x", .rest = ", x"},
      {.input = "async move { x }.await, y", .rest = ", y"},
      {.input = "const { 1 + 2 }, x", .rest = ", x"},
      {.input = "loop {}, x", .rest = ", x"},
      {.input = "'a: loop { break 'a; }, x", .rest = ", x"},
      {.input = "'a: {}, x", .rest = ", x"},
      {.input = "'a: while c {}, x", .rest = ", x"},
      {.input = "'outer: for i in v {}, x", .rest = ", x"},
      {.input = "while x {}, y", .rest = ", y"},
      {.input = "while let Some(x) = it.next() {}, y", .rest = ", y"},
      {.input = "for (a, b) in v.iter().zip(w) {}, x", .rest = ", x"},
      {.input = "for A | B in v {}, x", .rest = ", x"},
      {.input = "if a { b } else if c { d } else { e }, x", .rest = ", x"},
      {.input = "if let Some(x) = a && b && let Ok(y) = c {}, z", .rest = ", z"},
      {.input = "if let A | B = a || b {}, z", .rest = ", z"},
      {.input = "match x { _ => 1 }, y", .rest = ", y"},
      // In expression position a block-like expression goes on with operators.
      {.input = "match x {} + 1, y", .rest = ", y"},
      {.input = "if a { 1 } else { 2 } * 3, y", .rest = ", y"},
      {.input = "loop {}.f()[0], y", .rest = ", y"},
      {.input = "return, x", .rest = ", x"},
      {.input = "return a + b, x", .rest = ", x"},
      {.input = "return S { a }, x", .rest = ", x"},
      {.input = "break, x", .rest = ", x"},
      {.input = "break 'a, x", .rest = ", x"},
      {.input = "break 'a value * 2, x", .rest = ", x"},
      {.input = "break value, x", .rest = ", x"},
      {.input = "break ('a: loop {}), x", .rest = ", x"},
      {.input = "continue, x", .rest = ", x"},
      {.input = "continue 'a, x", .rest = ", x"},
      {.input = "yield, x", .rest = ", x"},
      {.input = "yield x.y, z", .rest = ", z"},
      // `_` is no value an optional operand starts with.
      {.input = "return _", .rest = "_"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, expr);
}

// The heads of `if`, `while`, `match` and `for` take no struct literal at their
// top level; groups inside the head allow them again.
TEST(ExpressionsParse, StructLiteralVersusBlockInHeads) {
  // In `if x == S { a } else { b }` the group `{ a }` could also be read as a shorthand struct
  // literal. It has to be the body, or the `else` would have nothing to follow. In `for i in 0..
  // {}` the brace likewise ends the range instead of becoming its end. Patterns are not
  // expressions, so `if let S { a } = s {}` keeps its braces.
  const ValidCase cases[] = {
      {.input = "if x == S {}, y", .rest = ", y"},
      {.input = "if x == S { a } else { b }, y", .rest = ", y"},
      {.input = "while x < S {}, y", .rest = ", y"},
      {.input = "match S { _ => () }, y", .rest = ", y"},
      {.input = "for x in S {}, y", .rest = ", y"},
      {.input = "for i in 0.. {}, y", .rest = ", y"},
      {.input = "if (S { a: 1 }) == x {}, y", .rest = ", y"},
      {.input = "if [S { a: 1 }] == x {}, y", .rest = ", y"},
      {.input = "if f(S { a }) {}, y", .rest = ", y"},
      {.input = "if x.f(|| S { a }) {}, y", .rest = ", y"},
      {.input = "match (S { a }) { _ => () }, y", .rest = ", y"},
      {.input = "if let S { a } = s {}, y", .rest = ", y"},
      {.input = "while let Some(S { a }) = it.next() {}, y", .rest = ", y"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, expr);

  // These rows call the head parser directly, so the brace that would open the body is what must
  // be left. The restriction is handed on to operands that no group encloses: the closure body in
  // `|x| S {}` stops after `S`, and `break {}` takes no value even though a block could otherwise
  // be one. In `(S {}) {}` the parentheses lift it for the inner braces.
  const ValidCase heads[] = {
      {.input = "x == S {}", .rest = "{}"}, {.input = "S {}", .rest = "{}"},     {.input = "a.. {}", .rest = "{}"},
      {.input = "a..b {}", .rest = "{}"},   {.input = ".. {}", .rest = "{}"},    {.input = "(S {}) {}", .rest = "{}"},
      {.input = "$[p] {}", .rest = "{}"},   {.input = "|x| S {}", .rest = "{}"}, {.input = "break {}", .rest = "{}"},
  };
  for (const ValidCase& k : heads) testing::expect_valid(k, no_struct);
  // `S {}` quietly leaves its braces, but `{ a: 1 }` can only be a struct literal's body, so it
  // gets an error that tells the user about parentheses. The position is the start of the path,
  // 1:1, and not the brace.
  testing::expect_invalid({.input = "S { a: 1 }.a",
                           .message = "struct literals are not allowed here: put the struct literal in parentheses",
                           .at = "1:1"},
                          no_struct);
  // The control for the case above: the same literal is accepted by the ordinary parser, so the
  // refusal comes from the head mode and not from the literal's form.
  testing::expect_valid({.input = "S { a: 1 }.a, x", .rest = ", x"}, expr);
}

TEST(ExpressionsParse, Closures) {
  // A bar's meaning depends on where it stands. Where an operand is due, `||` is an empty
  // parameter list; after an operand, as in `a || b`, it is the logical operator. `a | |x| x` has
  // both: the first bar is a binary operator and the next two enclose a parameter. A closure body
  // reaches as far as an expression can, so `|| a = 1` includes the assignment, but in `f(|a, b|
  // a.cmp(b), c)` it ends at the comma and `c` is the second argument.
  const ValidCase cases[] = {
      {.input = "|a, b: u8| a + b, x", .rest = ", x"},
      {.input = "|a: Vec<u8>, mut b: (u8, u8),| b, x", .rest = ", x"},
      {.input = "move |x| x, y", .rest = ", y"},
      {.input = "async move |x| {}, y", .rest = ", y"},
      {.input = "async |x| x.await, y", .rest = ", y"},
      {.input = "|| -> u8 { 1 }, x", .rest = ", x"},
      {.input = "|a: u8| -> Result<u8, E> { Ok(a) }, x", .rest = ", x"},
      {.input = "|&(a, b)| a, x", .rest = ", x"},
      {.input = "|_| 1, x", .rest = ", x"},
      {.input = "|x| |y| x + y, z", .rest = ", z"},
      // The lexer glues `||` after the first parameter list; it is two bars.
      {.input = "|x||y| x, z", .rest = ", z"},
      {.input = "|| a = 1, x", .rest = ", x"},
      {.input = "|S { a, b }: S| a, x", .rest = ", x"},
      {.input = "|#[allow(unused)] a| (), x", .rest = ", x"},
      {.input = "f(|a, b| a.cmp(b), c), x", .rest = ", x"},
      {.input = "a | |x| x, y", .rest = ", y"},
      {.input = "a || b, y", .rest = ", y"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, expr);
}

TEST(ExpressionsParse, OperatorsAndPrecedence) {
  // Comparisons may appear more than once if a looser operator or parentheses separate them: `a ==
  // b && c == d` is fine, while `a == b == c` is an error. `a<-b` stops after `a` because `<-` is
  // one token, not `<` followed by a negation. The expected rest there is written `<- b`, so
  // `rest` need not repeat the input's spacing.
  const ValidCase cases[] = {
      {.input = "-x, y", .rest = ", y"},
      {.input = "- - !*x, y", .rest = ", y"},
      {.input = "&x, y", .rest = ", y"},
      {.input = "&mut x, y", .rest = ", y"},
      {.input = "&&x, y", .rest = ", y"},
      {.input = "&&mut x, y", .rest = ", y"},
      {.input = "&raw const x, y", .rest = ", y"},
      {.input = "&raw mut x.f, y", .rest = ", y"},
      // `&raw` alone borrows a variable named `raw`.
      {.input = "&raw, y", .rest = ", y"},
      {.input = "a + b * c - d / e % f, x", .rest = ", x"},
      {.input = "a << b >> c, x", .rest = ", x"},
      {.input = "a & b | c ^ d, x", .rest = ", x"},
      {.input = "a && b || c, x", .rest = ", x"},
      {.input = "a & &b, x", .rest = ", x"},
      {.input = "a != b && c < d || e >= f, x", .rest = ", x"},
      {.input = "a == -b, x", .rest = ", x"},
      {.input = "a<=b, x", .rest = ", x"},
      {.input = "a = b = c, x", .rest = ", x"},
      {.input = "a += 1, x", .rest = ", x"},
      {.input = "a -= 1, x", .rest = ", x"},
      {.input = "a *= b /= c %= d, x", .rest = ", x"},
      {.input = "a ^= b &= c |= d, x", .rest = ", x"},
      {.input = "a <<= 2, x", .rest = ", x"},
      {.input = "a >>= 2, x", .rest = ", x"},
      {.input = "a - -1, x", .rest = ", x"},
      {.input = "a.b(c, d).e, x", .rest = ", x"},
      {.input = "(a == b) == c, x", .rest = ", x"},
      {.input = "a == b && c == d, x", .rest = ", x"},
      // Tokens that no expression continues with are left to the caller.
      {.input = "a => b", .rest = "=> b"},
      {.input = "a; b", .rest = "; b"},
      {.input = "a: b", .rest = ": b"},
      {.input = "a::b: c", .rest = ": c"},
      {.input = "a -> b", .rest = "-> b"},
      {.input = "a<-b", .rest = "<- b"},
      {.input = "a b", .rest = "b"},
      {.input = "a else", .rest = "else"},
      {.input = "if a {} else {} b", .rest = "b"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, expr);
  // `&&=` is `&&` followed by `=`: the right operand is missing.
  testing::expect_invalid({.input = "a &&= b", .message = "expected an expression", .at = "1:5"}, expr);
}

TEST(ExpressionsParse, Ranges) {
  // A range binds more loosely than the arithmetic and logical operators and more tightly than
  // assignment. So `a + 1..b * 2` is `(a + 1)..(b * 2)`, `x = a..b` assigns the range, and `a..b =
  // c` stops before `=`. A prefix operator takes the nearest operand: `&a..b` is `(&a)..b`,
  // whereas in `&..b` the range itself is borrowed. Outside a head, a block may be the end, as in
  // `a..{ b }`.
  const ValidCase cases[] = {
      {.input = "a..b, x", .rest = ", x"},
      {.input = "a.., x", .rest = ", x"},
      {.input = "..b, x", .rest = ", x"},
      {.input = "..=b, x", .rest = ", x"},
      {.input = "a..=b, x", .rest = ", x"},
      {.input = ".., x", .rest = ", x"},
      {.input = "(..), x", .rest = ", x"},
      {.input = "a + 1..b * 2, x", .rest = ", x"},
      {.input = "a || b..c || d, x", .rest = ", x"},
      {.input = "x = a..b, y", .rest = ", y"},
      {.input = "x = .., y", .rest = ", y"},
      {.input = "&..b, x", .rest = ", x"},
      {.input = "&a..b, x", .rest = ", x"},
      {.input = "&.. == x, y", .rest = ", y"},
      // Any prefix operator may apply to a range, and the expression goes on.
      {.input = "-..x = 1, y", .rest = ", y"},
      {.input = "!.., y", .rest = ", y"},
      {.input = "*..=x + 1, y", .rest = ", y"},
      // After an assignment's right operand the range operator applies to
      // the whole assignment: `(x = a..b)..c`.
      {.input = "x = a..b..c, y", .rest = ", y"},
      {.input = "a..b = c", .rest = "= c"},
      {.input = "v[1..], x", .rest = ", x"},
      {.input = "v[..n].len(), x", .rest = ", x"},
      {.input = "a..-1, x", .rest = ", x"},
      {.input = "a..{ b }, x", .rest = ", x"},
      // Ranges do not chain: the second `..` ends the expression.
      {.input = "a..b..c", .rest = ".. c"},
      {.input = "..b..c", .rest = ".. c"},
      // A range at the start reads no operator after its end.
      {.input = "..a = b", .rest = "= b"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, expr);
}

TEST(ExpressionsParse, CastsAndPostfix) {
  // After a cast, `<` would continue the type, so `x as usize < y` is refused, but `<=` is a token
  // of its own and compares. `_` takes no generic arguments, which is why `x as _ < y` and `x as _
  // << y` are accepted. Prefix operators bind tighter than `as`: `-x as u8 + 1` is `((-x) as u8) +
  // 1`. In Rust `0.1` lexes as one float literal, so `a.0.1` has to be read as two tuple indexes.
  const ValidCase cases[] = {
      {.input = "x as Vec<u8>, y", .rest = ", y"},
      {.input = "x as u8 as u16, y", .rest = ", y"},
      {.input = "x as *const T, y", .rest = ", y"},
      {.input = "-x as u8 + 1, y", .rest = ", y"},
      {.input = "x as usize <= y, z", .rest = ", z"},
      {.input = "x as usize > y, z", .rest = ", z"},
      {.input = "x as _ < y, z", .rest = ", z"},
      {.input = "x as _ << y, z", .rest = ", z"},
      {.input = "x as &u8 + y, z", .rest = ", z"},
      {.input = "x as HashMap<K, V> == y, z", .rest = ", z"},
      {.input = "(x as u8).f(), y", .rest = ", y"},
      {.input = "a.b.c, x", .rest = ", x"},
      {.input = "a.0, x", .rest = ", x"},
      {.input = "a.0.1, x", .rest = ", x"},
      {.input = "a.0.1.2, x", .rest = ", x"},
      {.input = "a.0.await.1.f(), x", .rest = ", x"},
      {.input = "a.f::<T>(x), y", .rest = ", y"},
      {.input = "a.f::<T, U>().g::<V>(), y", .rest = ", y"},
      {.input = "f(x)(y)[0], z", .rest = ", z"},
      {.input = "a[i][j..k], x", .rest = ", x"},
      {.input = "x?.y?, z", .rest = ", z"},
      {.input = "fut.await?, x", .rest = ", x"},
      {.input = "a.await?.b().await.c?, x", .rest = ", x"},
      {.input = "f(a, b,), x", .rest = ", x"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, expr);
}

TEST(ExpressionsParse, MalformedExpressions) {
  // Positions are line and column, both counted from 1. When the input runs out inside a group,
  // the error points at the closing delimiter: `(a +)` gives 1:5 and `a[]` gives 1:3. At the top
  // level there is no such token, and the position is the call site. A chained comparison is
  // reported at its second operator: in `a == b + c != d` the sum is the right operand of `==`, so
  // the error falls on `!=` at column 12.
  const InvalidCase cases[] = {
      {.input = "", .message = "unexpected end of input, expected an expression", .at = "call site"},
      {.input = ", x", .message = "expected an expression", .at = "1:1"},
      {.input = "fn", .message = "expected an expression", .at = "1:1"},
      {.input = "a +", .message = "unexpected end of input, expected an expression", .at = "call site"},
      {.input = "(a +)", .message = "unexpected end of input, expected an expression", .at = "1:5"},
      {.input = "a +\n  => b", .message = "expected an expression", .at = "2:3"},
      {.input = "'a x", .message = "expected an expression", .at = "1:1"},
      {.input = "a == b == c",
       .message = "comparison operators cannot be chained: use `&&` or parentheses",
       .at = "1:8"},
      {.input = "a < b > c", .message = "comparison operators cannot be chained: use `&&` or parentheses", .at = "1:7"},
      {.input = "a == b + c != d",
       .message = "comparison operators cannot be chained: use `&&` or parentheses",
       .at = "1:12"},
      {.input = "x as usize < y",
       .message = "`<` is interpreted as a start of generic arguments for `usize`, not a comparison: put the cast in "
                  "parentheses",
       .at = "1:12"},
      {.input = "x as std::primitive::usize < y",
       .message = "`<` is interpreted as a start of generic arguments for `std::primitive::usize`, not a "
                  "comparison: put the cast in parentheses",
       .at = "1:28"},
      {.input = "x as usize << 2",
       .message = "`<<` is interpreted as a start of generic arguments for `usize`, not a shift: put the cast in "
                  "parentheses",
       .at = "1:12"},
      {.input = "x as u8?", .message = "cast cannot be followed by `?`: put the cast in parentheses", .at = "1:8"},
      {.input = "x as u8.f()",
       .message = "cast cannot be followed by a method call: put the cast in parentheses",
       .at = "1:8"},
      {.input = "x as u8.y",
       .message = "cast cannot be followed by a field access: put the cast in parentheses",
       .at = "1:8"},
      {.input = "x as [u8; 2][0]",
       .message = "cast cannot be followed by indexing: put the cast in parentheses",
       .at = "1:13"},
      {.input = "x as u8.await",
       .message = "cast cannot be followed by `.await`: put the cast in parentheses",
       .at = "1:8"},
      {.input = "a..=", .message = "inclusive range with no end: `..=` needs an end", .at = "1:2"},
      {.input = "..=, x", .message = "inclusive range with no end: `..=` needs an end", .at = "1:1"},
      {.input = "&..=", .message = "inclusive range with no end: `..=` needs an end", .at = "1:2"},
      {.input = "a...b",
       .message = "unexpected token `...`: use `..` for an exclusive range or `..=` for an inclusive one",
       .at = "1:2"},
      {.input = "#[a] ..x",
       .message = "attributes are not allowed on range expressions starting with `..`",
       .at = "1:6"},
      {.input = "!#[a] ..=1",
       .message = "attributes are not allowed on range expressions starting with `..`",
       .at = "1:7"},
      {.input = "break 'a: loop {}",
       .message = "parentheses are required around this expression to avoid confusion with a labeled break expression",
       .at = "1:7"},
      {.input = "let x = 1", .message = "expected an expression, found `let` statement", .at = "1:1"},
      {.input = "f(let x = 1)", .message = "expected an expression, found `let` statement", .at = "1:3"},
      {.input = "if x {} else y", .message = "expected `{` or `if` after `else`", .at = "1:14"},
      {.input = "if x", .message = "unexpected end of input, expected `{`", .at = "call site"},
      {.input = "if x, y", .message = "expected `{`", .at = "1:5"},
      {.input = "while let x == y {}", .message = "expected `=`", .at = "1:13"},
      {.input = "for x y {}", .message = "expected `in`", .at = "1:7"},
      {.input = "match x", .message = "unexpected end of input, expected `{`", .at = "call site"},
      {.input = "'a: x", .message = "expected `while`, `for`, `loop` or `{` after a label", .at = "1:5"},
      {.input = "|| -> u8 1", .message = "expected `{`: a closure with a return type needs a block body", .at = "1:10"},
      {.input = "|a b| a", .message = "expected `,` or `|` after a closure parameter", .at = "1:4"},
      {.input = "|a",
       .message = "unexpected end of input, expected `,` or `|` after a closure parameter",
       .at = "call site"},
      {.input = "move x", .message = "expected a closure after `move`", .at = "1:6"},
      {.input = "async x", .message = "expected a block or a closure after `async`", .at = "1:7"},
      {.input = "unsafe x", .message = "expected `{`", .at = "1:8"},
      {.input = "const x", .message = "expected `{`", .at = "1:7"},
      {.input = "a ! b", .message = "expected `(`, `[` or `{` after `!` of a macro invocation", .at = "1:5"},
      {.input = "m! x", .message = "expected `(`, `[` or `{` after `!` of a macro invocation", .at = "1:4"},
      {.input = "a.f::<T>, x", .message = "expected `(`: field expressions cannot have generic arguments", .at = "1:9"},
      {.input = "a.fn", .message = "expected identifier, found keyword `fn`", .at = "1:3"},
      {.input = "a._", .message = "expected a field name, a method or `await` after `.`", .at = "1:3"},
      {.input = "a.1e5", .message = "expected a field name or a tuple index", .at = "1:3"},
      {.input = "a.",
       .message = "unexpected end of input, expected a field name, a method or `await` after `.`",
       .at = "call site"},
      {.input = "(a b)", .message = "expected `,`", .at = "1:4"},
      {.input = "f(a b)", .message = "expected `,`", .at = "1:5"},
      {.input = "[a, b c]", .message = "expected `,`", .at = "1:7"},
      {.input = "[a; b c]", .message = "unexpected token", .at = "1:7"},
      {.input = "a[i j]", .message = "unexpected token", .at = "1:5"},
      {.input = "a[]", .message = "unexpected end of input, expected an expression", .at = "1:3"},
      {.input = "if x == S { a: 1 } {}",
       .message = "struct literals are not allowed here: put the struct literal in parentheses",
       .at = "1:9"},
  };
  for (const InvalidCase& k : cases) testing::expect_invalid(k, expr);
}

// The expression's range covers exactly what was read, and rendering copies
// those tokens with their spans.
TEST(ExpressionsParse, RangeAndRender) {
  testing::Parsed p = testing::lex_for_test("f(a, |x| x + 1)?.g::<u8>() , rest");
  Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
  auto e = parse_expr(c);
  // Must stop the test on failure, since the lines below read the value of `e`.
  ASSERT_TRUE(e.ok()) << e.error().message;
  EXPECT_EQ(e.value().range.begin.v, 0u);
  // The range is half-open: its end is the index where the cursor stands, which is the comma that
  // was not consumed. Including that token would make rendering copy the separator into the
  // output.
  EXPECT_EQ(e.value().range.end, c.index());
  EXPECT_TRUE(c.is_punct(','));
  TokenWriter out;
  render_expr(out, p.lexed.tokens, e.value());
  // `nullopt` means that no difference was found. The expected text ends before ` , rest`, so a
  // token too many fails as surely as one too few.
  EXPECT_EQ(host::token_diff(out, p.lexed.tokens, "f(a, |x| x + 1)?.g::<u8>()"), std::nullopt);
}

// Builders for inputs too large to write out.
static TokenBuffer nested(Delim d, uint32_t depth) {
  // Builds tokens directly instead of lexing text, which lets the same loop produce invisible
  // groups as well. Opens and closes must balance: a depth of 3 with parentheses gives `(((x)))`.
  // One span is shared by all tokens, so this buffer is of no use for checking error positions.
  TokenBuffer buf;
  for (uint32_t i = 0; i < depth; ++i) buf.open_group(d, SpanId{1}, SpanId{1});
  buf.push_ident("x", false, SpanId{1});
  for (uint32_t i = 0; i < depth; ++i) buf.close_group(SpanId{1});
  return buf;
}

// Joins `head`, `count` copies of `unit` and `tail`, then lexes once. For example `"a"`, `" + a"`,
// 3 and `""` give `a + a + a + a`. Units carry their own spaces, since nothing is inserted between
// copies and adjacent operators could otherwise join into one token.
static TokenBuffer repeated(std::string_view head, std::string_view unit, uint32_t count, std::string_view tail) {
  std::string text(head);
  for (uint32_t i = 0; i < count; ++i) text += unit;
  text += tail;
  return host::lex_for_test(text).tokens;
}

// `ok` alone does not show that the input was consumed, because an expression that ends early is a
// success too. `at_end` supplies that half of the answer. `message` stays empty unless the parse
// failed.
struct DepthOutcome {
  bool ok = false;
  bool at_end = false;
  std::string message;
};

// Parses one expression with a fresh context, so the depth spent on an earlier input cannot affect
// this one.
static DepthOutcome parse_all(const TokenBuffer& buf) {
  host::ParseContext ctx;
  Cursor c = Cursor::whole(buf, ctx);
  auto r = parse_expr(c);
  DepthOutcome o;
  o.ok = r.ok();
  o.at_end = c.at_end();
  if (!r) o.message = r.error().message;
  // Checked after failures as well as successes: an early return that skipped the decrement would
  // leave the counter raised and use up the budget of whatever is parsed next with the same
  // context. It has to be an `EXPECT`, because a fatal assertion cannot be used in a function that
  // returns a value.
  EXPECT_EQ(ctx.depth, 0u) << "the depth counter must return to zero";
  return o;
}

TEST(ExpressionsDepth, DeepNestingIsOneCleanError) {
  // The text is compared exactly, so changing the limit or the wording in the parser means
  // changing it here. The inputs are 100,000 levels deep, far past 256, so the parser has to give
  // up on its budget and not run out of stack.
  const std::string too_deep = "nesting is too deep: more than 256 levels";
  // Braces would not exercise the limit in this way, since a block's contents are not parsed and
  // its group is passed over as a whole.
  for (Delim d : {Delim::Paren, Delim::Bracket}) {
    DepthOutcome o = parse_all(nested(d, 100'000));
    EXPECT_FALSE(o.ok) << "delimiter " << static_cast<int>(d);
    EXPECT_EQ(o.message, too_deep) << "delimiter " << static_cast<int>(d);
  }
  // Nesting needs no delimiters: the body of a closure is an expression, which here is the next
  // closure. `return` nests in the same way through its operand, so both must spend from the same
  // budget as groups do.
  DepthOutcome closures = parse_all(repeated("", "|x| ", 100'000, "x"));
  EXPECT_EQ(closures.message, too_deep);
  DepthOutcome jumps = parse_all(repeated("", "return ", 100'000, "x"));
  EXPECT_EQ(jumps.message, too_deep);
  // Here the recursion passes through call arguments. The tail supplies one `)` for each `f(`, so
  // the groups are balanced and depth is the only thing wrong with the input.
  DepthOutcome calls = parse_all(repeated("", "f(", 100'000, std::string(100'000, ')')));
  EXPECT_EQ(calls.message, too_deep);
  // Moderate nesting is fine.
  DepthOutcome some = parse_all(nested(Delim::Paren, 100));
  // Guards the other side of the limit. With a budget of 256, a parenthesis level may cost two
  // units, 200 in all, but at three units this ordinary input would be refused.
  EXPECT_TRUE(some.ok) << some.message;
}

// Chains that are long but not nested run in loops.
TEST(ExpressionsDepth, LongChainsAreNotNesting) {
  struct Case {
    const char* name;
    TokenBuffer buf;
  };
  // The counts lie far above 256, so a form that spent depth per link would fail. In the mixed
  // chain the operand `g` is followed by `* b` of the next copy, and `&&` and `||` stand between
  // one `==` and the next, so the comparisons do not chain. In the method calls, `(1)` and `[0]`
  // are entered and left again in each link, so their depth must be given back and not add up.
  const Case cases[] = {
      {"additions", repeated("a", " + a", 1'000'000, "")},
      {"mixed precedence", repeated("a", " * b + c << d == e && f || g", 100'000, "")},
      {"assignments", repeated("a", " = a", 100'000, "")},
      {"prefix operators", repeated("", "- ! * & ", 100'000, "x")},
      {"method calls", repeated("x", ".f(1)?[0].await", 100'000, "")},
      {"else if", repeated("if a {}", " else if b {}", 100'000, " else {}")},
      {"casts", repeated("x", " as u8", 100'000, "")},
      // An invisible group is one operand, however deep it nests inside.
      {"invisible groups", nested(Delim::None, 100'000)},
  };
  for (const Case& k : cases) {
    DepthOutcome o = parse_all(k.buf);
    EXPECT_TRUE(o.ok) << k.name << ": " << o.message;
    // Without this, a parser that stopped after the first few links would pass, since leaving
    // tokens to the caller is not an error.
    EXPECT_TRUE(o.at_end) << k.name;
  }
}

TEST(ExpressionsCanBegin, MatchesWhatParsesAsAnOperand) {
  struct Case {
    std::string_view input;
    bool begins;
  };
  // The first character is not enough to decide. `&&a` and `|| x` begin an expression, but `&=`
  // and `|=` do not; `-a` does, but `-=` and `->` do not; `<T>::x` does, but `<=` does not. The
  // raw identifier `r#fn` is a name, while the bare `fn` is refused. The empty input covers the
  // end of the scope, where the answer must be false.
  const Case cases[] = {
      {"x", true},       {"1", true},          {"(a)", true},    {"[a]", true},  {"{}", true},     {"-a", true},
      {"!a", true},      {"*a", true},         {"&a", true},     {"&&a", true},  {"|x| x", true},  {"|| x", true},
      {"..", true},      {"..=a", true},       {"<T>::x", true}, {"::a", true},  {"#[a] x", true}, {"'a: {}", true},
      {"if a {}", true}, {"match a {}", true}, {"self", true},   {"r#fn", true}, {"_", false},     {"fn", false},
      {"in", false},     {"else", false},      {",", false},     {";", false},   {"=", false},     {"+", false},
      {"=>", false},     {"!=", false},        {"-=", false},    {"->", false},  {"&=", false},    {"|=", false},
      {"<=", false},     {"", false},
  };
  for (const Case& k : cases) {
    testing::Parsed p = testing::lex_for_test(k.input);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    EXPECT_EQ(can_begin_expr(c), k.begins) << "input: " << k.input;
  }
}

// Every keyword either begins an expression or is refused as its start; the
// parser's table and the identifier layer agree on which words are keywords.
TEST(ExpressionsCanBegin, Keywords) {
  // Beginning an expression is a weaker promise than parsing as one. `let` is listed although
  // `parse_expr` rejects a `let` statement with a message of its own, and a lone `if` still lacks
  // its condition. For that reason the loop over this list asks only `can_begin_expr`.
  const std::string_view begins[] = {
      "Self", "async", "box",  "break",  "const", "continue", "crate", "do",   "false", "for",    "if",    "let",
      "loop", "match", "move", "return", "self",  "static",   "super", "true", "try",   "unsafe", "while", "yield",
  };
  const std::string_view refused[] = {
      "abstract", "as",     "await", "become", "dyn",    "else",    "enum",     "extern",  "final",
      "fn",       "impl",   "in",    "macro",  "mod",    "mut",     "override", "priv",    "pub",
      "ref",      "struct", "trait", "type",   "typeof", "unsized", "use",      "virtual", "where",
  };
  for (std::string_view word : begins) {
    EXPECT_TRUE(is_keyword(word)) << word;
    testing::Parsed p = testing::lex_for_test(word);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    EXPECT_TRUE(can_begin_expr(c)) << word;
  }
  for (std::string_view word : refused) {
    EXPECT_TRUE(is_keyword(word)) << word;
    testing::Parsed p = testing::lex_for_test(word);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    EXPECT_FALSE(can_begin_expr(c)) << word;
    // `can_begin_expr` takes a const cursor and does not move it, so this parse starts at the same
    // word. It must fail with the general message, which shows that the keyword was refused as a
    // start and not taken for the beginning of some longer form.
    auto e = parse_expr(c);
    ASSERT_FALSE(e.ok()) << word;
    EXPECT_EQ(e.error().message, "expected an expression") << word;
  }
  // The lists hold 24 and 27 words. A word dropped from either one makes the sum fall short of 51,
  // and a new keyword has to be added to one of them together with a higher total.
  EXPECT_EQ(std::size(begins) + std::size(refused), 51u) << "edition 2021 has 51 keywords";
}

}  // namespace
}  // namespace lv::syntax
