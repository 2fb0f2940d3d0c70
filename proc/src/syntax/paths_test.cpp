/*
 * Runs the path parser over small texts and checks how far each parse reads, or which error it
 * gives and where. The valid and invalid tables go through the shared helpers, which compare the
 * leftover tokens after lexing the expected rest, so its spacing does not matter. The shape test
 * calls the parser directly, because the helpers do not show a PathShape. The last test starts at
 * the `<` of an argument list without any path before it.
 */
#include "syntax/paths.h"

#include <gtest/gtest.h>

#include "syntax/parse_testing.h"

namespace lv::syntax {
namespace {

using testing::InvalidCase;
using testing::ValidCase;

// One callable per style, in the form the helpers take; the shape is dropped here.
auto type_path = [](Cursor& c) { return parse_path(c, PathStyle::Type); };
auto expr_path = [](Cursor& c) { return parse_path(c, PathStyle::Expr); };
auto mod_path = [](Cursor& c) { return parse_path(c, PathStyle::Mod); };

TEST(PathsParse, EachStyleReadsTheArgumentsItAllows) {
  // Once `<T>` is read the segment is finished, so `a<T>(u8)` leaves `(u8)`. A return type is
  // parsed without `+`, which leaves `+ Send` to the caller.
  const ValidCase types[] = {
      {.input = "a::b<T>::C"},
      {.input = "a<T>(u8)", .rest = "(u8)"},
      {.input = "Fn(u8) -> u8 + Send", .rest = "+ Send"},
      {.input = "Vec::<u8>::new"},
      {.input = "<T as Tr<U>>::X<'a>::Y"},
      {.input = "Self::Assoc: Clone", .rest = ": Clone"},
      {.input = "a::b = c", .rest = "= c"},
  };
  for (const ValidCase& k : types) testing::expect_valid(k, type_path);
  // Without `::` before it, `<` is left for the expression parser as a comparison, and parentheses
  // are left as call arguments, even after `Fn`.
  const ValidCase exprs[] = {
      {.input = "a::b::<T>::c(x)", .rest = "(x)"},
      {.input = "Vec::<u8>::new()", .rest = "()"},
      {.input = "a < b", .rest = "< b"},
      {.input = "<T as Tr>::f::<u8>()", .rest = "()"},
      {.input = "<[u8]>::len", .rest = ""},
      {.input = "::a::b"},
      {.input = "Self::new"},
      {.input = "a::b::<T, U, 3>"},
      {.input = "f::<>"},
      {.input = "a.b", .rest = ".b"},
      {.input = "Fn(u8)", .rest = "(u8)"},
      {.input = "m!(x)", .rest = "!(x)"},
      {.input = "S { x }", .rest = "{ x }"},
      {.input = "crate::x::<Vec<u8>>(y)", .rest = "(y)"},
  };
  for (const ValidCase& k : exprs) testing::expect_valid(k, expr_path);
  // A Mod segment ends right after its identifier, so both kinds of argument list stay unread.
  const ValidCase mods[] = {
      {.input = "crate::a::b"},         {.input = "self"},
      {.input = "super::super::x"},     {.input = "a<T>", .rest = "<T>"},
      {.input = "a(b)", .rest = "(b)"},
  };
  for (const ValidCase& k : mods) testing::expect_valid(k, mod_path);
}

TEST(PathsParse, MalformedPathsGiveOneError) {
  // "call site" marks errors at the end of the text, where no token is left to point at. In
  // `a::<T>::<U>` the second `::` must lead to a segment, so the error is at the `<` in column 9.
  const InvalidCase exprs[] = {
      {.input = "a::<T>::<U>", .message = "expected identifier", .at = "1:9"},
      {.input = "a::", .message = "unexpected end of input, expected identifier", .at = "call site"},
      {.input = "a::type", .message = "expected identifier, found keyword `type`", .at = "1:4"},
      {.input = "<T as Tr>", .message = "expected `::`", .at = "call site"},
      {.input = "<T Tr>::x", .message = "expected `>`", .at = "1:4"},
      {.input = "<>::x", .message = "expected type", .at = "1:2"},
      {.input = "a::<T", .message = "expected `>`", .at = "call site"},
      {.input = "", .message = "unexpected end of input, expected identifier", .at = "call site"},
  };
  for (const InvalidCase& k : exprs) testing::expect_invalid(k, expr_path);
  // The segment leaves `::` alone, the path loop takes it, and the next segment then meets `<` in
  // column 4.
  const InvalidCase mods[] = {
      {.input = "a::<T>", .message = "expected identifier", .at = "1:4"},
      {.input = "<T>::a", .message = "expected identifier", .at = "1:1"},
  };
  for (const InvalidCase& k : mods) testing::expect_invalid(k, mod_path);
}

TEST(PathsParse, TheShapeTellsHowThePathWasWritten) {
  struct Case {
    std::string_view input;
    PathShape shape;
    bool simple;
  };
  // `<T>::Self` keeps keyword_first false because the qualified self type comes first. `Item<'a>`
  // stays simple despite its arguments, since an associated item in a binding may have them.
  const Case cases[] = {
      {.input = "a", .shape = {.segments = 1}, .simple = true},
      {.input = "Item<'a>", .shape = {.segments = 1, .generic_args = true}, .simple = true},
      {.input = "::a::b", .shape = {.leading_colon = true, .segments = 2}, .simple = false},
      {.input = "<T>::a", .shape = {.qualified = true, .segments = 1}, .simple = false},
      {.input = "Fn(u8)", .shape = {.segments = 1, .generic_args = true, .paren_args = true}, .simple = false},
      {.input = "Self", .shape = {.segments = 1, .keyword_first = true}, .simple = false},
      {.input = "<T>::Self", .shape = {.qualified = true, .segments = 1}, .simple = false},
      {.input = "a::b::<u8>::c", .shape = {.segments = 3, .generic_args = true}, .simple = false},
  };
  for (const Case& k : cases) {
    testing::Parsed p = testing::lex_for_test(k.input);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    PathShape shape;
    auto r = parse_path(c, PathStyle::Type, shape);
    // Must be ASSERT: r.value() is read below and needs a successful parse.
    ASSERT_TRUE(r.ok()) << "input: " << k.input << "\n" << r.error().message;
    EXPECT_EQ(shape.qualified, k.shape.qualified) << "input: " << k.input;
    EXPECT_EQ(shape.leading_colon, k.shape.leading_colon) << "input: " << k.input;
    EXPECT_EQ(shape.segments, k.shape.segments) << "input: " << k.input;
    EXPECT_EQ(shape.generic_args, k.shape.generic_args) << "input: " << k.input;
    EXPECT_EQ(shape.paren_args, k.shape.paren_args) << "input: " << k.input;
    EXPECT_EQ(shape.keyword_first, k.shape.keyword_first) << "input: " << k.input;
    EXPECT_EQ(shape.is_simple_segment(), k.simple) << "input: " << k.input;
    // The range counts flat tokens, one per punctuation character: `::a::b` spans 0 to 6.
    EXPECT_EQ(r.value().range, (TokenRange{TokenIndex{0}, TokenIndex{p.lexed.tokens.size()}})) << "input: " << k.input;
  }
}

TEST(PathsParse, GenericArgumentLists) {
  // One `>` closes the list even when written together with the next character, so `<u8>>` leaves
  // `>`. `$[N + 1]` fails as a type and is then accepted as an expression.
  const ValidCase cases[] = {
      {.input = "<'a, T, 3, -1, {N}, true, \"s\", Item = u8, Assoc: Clone + 'a, Gat<'a> = &'a u8, Gat<T>: Copy,>"},
      {.input = "<>"},
      {.input = "<u8>>", .rest = ">"},
      {.input = "<u8>= 1", .rest = "= 1"},
      {.input = "<Item = { N + 1 }, Item = -3>"},
      {.input = "<Item = Vec<u8>>"},
      {.input = "<Item:>"},
      {.input = "<<T as Tr>::X, [u8; 2]>"},
      // Macro variables: a `$t:ty` or a `$n:expr` in an invisible group.
      {.input = "<$[u8], $[3], $[N + 1], $[Vec<$[u8]>]>"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, [](Cursor& c) { return parse_generic_args(c); });
  // Only a single plain segment can take `=` or `:`; after `a::Item`, `Self` or `Fn()` the list
  // expects its `>` there. `$[u8 u8]` fits neither a type nor an expression, and the type's error
  // is the one reported.
  const InvalidCase invalid[] = {
      {.input = "u8>", .message = "expected `<`", .at = "1:1"},
      {.input = "<'a: 'b>", .message = "expected `>`", .at = "1:4"},
      {.input = "<-x>", .message = "expected type", .at = "1:2"},
      {.input = "<Item = >", .message = "expected type", .at = "1:9"},
      {.input = "<Item = u8", .message = "expected `>`", .at = "call site"},
      {.input = "<a::Item = u8>", .message = "expected `>`", .at = "1:10"},
      {.input = "<Self = u8>", .message = "expected `>`", .at = "1:7"},
      {.input = "<Fn() = u8>", .message = "expected `>`", .at = "1:7"},
      {.input = "<Item == u8>", .message = "expected `>`", .at = "1:7"},
      {.input = "<Item: 3>", .message = "expected `>`", .at = "1:8"},
      {.input = "<,>", .message = "expected type", .at = "1:2"},
      {.input = "<$[u8 u8]>", .message = "unexpected token", .at = "1:7"},
      {.input = "<$[]>", .message = "expected type", .at = "1:3"},
  };
  for (const InvalidCase& k : invalid) testing::expect_invalid(k, [](Cursor& c) { return parse_generic_args(c); });
}

}  // namespace
}  // namespace lv::syntax
