/*
 * Runs tables of Rust type texts through the type parser and checks where it stops, what it
 * reports and what structure it returns. Most tables go to shared helpers that lex the text and
 * call a parse function on a cursor; the tests of tuples, forms, nesting and rendering drive the
 * cursor themselves, because they look at the parsed value, the context or the output. Parsed
 * ranges are token indices, so they can be read only next to the buffer they came from. The later
 * tests pair a limit on nesting with very long flat sequences, which must not count against it.
 */
#include "syntax/types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/parse_testing.h"

namespace lv::syntax {
namespace {

using testing::InvalidCase;
using testing::ValidCase;

// The lambda pins the call that takes just a cursor; the test of type forms passes a second
// argument to the same name.
auto full = [](Cursor& c) { return parse_type(c); };
// The entry for places where a `+` after the type belongs to the surrounding syntax.
auto no_plus = [](Cursor& c) { return parse_type_no_plus(c); };

// Success includes stopping early: a type ends at the first token that cannot continue it, and
// `rest` holds what must still be unread. Rows without `rest` are types that use up their whole
// input.
TEST(TypesParse, ValidTypesEndWhereTheCompilerEndsThem) {
  // The rows with a rest pin the less obvious ends. In `Vec<Vec<Vec<u8>>>= x` three `>` are taken
  // one at a time from a run of punctuation, leaving `= x`. A return type or a referenced type
  // takes no `+`, so `fn() -> u8 + Send` and `&dyn A + B` stop before it, while a trailing `+`
  // after `dyn Tr` is consumed. `m!` without a group after it is the path `m`, with `!` left over.
  const ValidCase cases[] = {
      {.input = "u8"},
      {.input = "std::collections::HashMap<K, V>"},
      {.input = "::std::vec::Vec<u8>"},
      {.input = "Vec<Vec<u8>>"},
      {.input = "Vec<Vec<Vec<u8>>>= x", .rest = "= x"},
      {.input = "Option<Vec<u8>>, next", .rest = ", next"},
      {.input = "Vec::<u8>"},
      {.input = "HashMap::<K, V, S>::Entry"},
      {.input = "Foo<'a, T, 3, -1, { N + 1 }, true, 'c', Item = u8, Assoc: Clone + 'a,>"},
      {.input = "Foo<Item<'a> = &'a u8, Iter<'b>: Clone>"},
      {.input = "Foo<N = 3>"},
      {.input = "Foo<Vec<u8> = u8>"},
      {.input = "T::Assoc<'a>"},
      {.input = "<T as Trait>::X"},
      {.input = "<T>::X"},
      {.input = "<Vec<T> as IntoIterator>::Item"},
      {.input = "<<T as A>::B as C<u8>>::D::E"},
      {.input = "Vec<<T as Tr>::X>"},
      {.input = "&'a mut T"},
      {.input = "&&T"},
      {.input = "&'static str"},
      {.input = "*const T"},
      {.input = "*mut [u8]"},
      {.input = "[T]"},
      {.input = "[T; 3]"},
      {.input = "[[u8; 4]; 2]"},
      {.input = "[T; N + 1]"},
      {.input = "[u8; { N }]"},
      {.input = "[u8; 1 << 3]"},
      {.input = "[T; Self::N * 2 - size_of::<u64>()]"},
      {.input = "[u8; 3] = x", .rest = "= x"},
      {.input = "()"},
      {.input = "(u8)"},
      {.input = "(u8,)"},
      {.input = "(A, B)"},
      {.input = "(A, (B, C),)"},
      {.input = "!"},
      {.input = "_"},
      {.input = "impl Iterator<Item = u8> + 'a"},
      {.input = "impl use<'a, T, Self> + Sized"},
      {.input = "impl ~const Tr"},
      {.input = "impl async Fn(u8)"},
      {.input = "impl for<'a> Fn(&'a u8) -> &'a u8"},
      {.input = "dyn Trait + Send + 'a"},
      {.input = "dyn for<'a> Fn(&'a u8) -> u8 + Send"},
      {.input = "dyn 'a + Tr"},
      {.input = "dyn (Tr) + ?Sized"},
      {.input = "dyn Tr +", .rest = ""},
      {.input = "Box<dyn Fn(u8, u16) -> bool + Send + Sync>"},
      {.input = "Box<dyn Error + Send + Sync + 'static>"},
      {.input = "Trait + Send"},
      {.input = "(dyn A) + Send"},
      {.input = "for<'a> Tr<'a> + Send"},
      {.input = "fn()"},
      {.input = "fn(u8) -> u8"},
      {.input = "fn(u8,) -> !"},
      {.input = "unsafe extern \"C\" fn(*const u8, ...) -> i32"},
      {.input = "extern fn(args: ...)"},
      {.input = "for<'a> fn(&'a u8) -> &'a u8"},
      {.input = "fn(x: u8, _: u16, #[attr] y: std::string::String)"},
      {.input = "fn() -> u8 + Send", .rest = "+ Send"},
      {.input = "m!(a b c)"},
      {.input = "m![x; 3]"},
      {.input = "m! { x }"},
      {.input = "a::b::m!(x)"},
      {.input = "m!", .rest = "!"},
      {.input = "Self"},
      {.input = "Self::Item"},
      {.input = "crate::a::B"},
      {.input = "super::B"},
      {.input = "self::B"},
      {.input = "r#type"},
      {.input = "r#Foo<r#u8>::r#match"},
      {.input = "Fn(A, B) -> C"},
      {.input = "FnMut()"},
      {.input = "Fn::(u8)"},
      {.input = "&dyn A + B", .rest = "+ B"},
      {.input = "&impl Fn() -> u8 + Send", .rest = "+ Send"},
      {.input = "u8 from(x)", .rest = "from(x)"},
      {.input = "u8 where T: X", .rest = "where T: X"},
      {.input = "Vec<u8> = a, b;", .rest = "= a, b;"},
      {.input = "S {}", .rest = "{}"},
      {.input = "u8 <= y", .rest = "<= y"},
      {.input = "u8 <<= y", .rest = "<<= y"},
      {.input = "u8 != y", .rest = "!= y"},
      {.input = "$[(u8, u16)]"},
      {.input = "Vec<$[Option<u8>]>"},
      {.input = "&'a $[str]"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, full);
}

// The ban on `+` holds for the outermost level alone. Inside parentheses or angle brackets bounds
// may be joined again, so `(dyn A + B)` is read whole and `Box<dyn A + B> + C` stops only before
// `+ C`. The row `usize + 1` is the situation after `as` in a Rust expression, where the `+` is an
// addition.
TEST(TypesParse, TypesWithoutPlusStopBeforeIt) {
  const ValidCase cases[] = {
      {.input = "dyn A + B", .rest = "+ B"},
      {.input = "impl A + B", .rest = "+ B"},
      {.input = "A + B", .rest = "+ B"},
      {.input = "(dyn A) + B", .rest = "+ B"},
      {.input = "for<'a> Tr<'a> + Send", .rest = "+ Send"},
      {.input = "(dyn A + B)"},
      {.input = "usize + 1", .rest = "+ 1"},
      {.input = "Box<dyn A + B> + C", .rest = "+ C"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, no_plus);
}

// The message and the position are both part of the contract, since they are what a macro user
// gets to see for a mistyped type.
TEST(TypesParse, MalformedTypesGiveOneErrorAtTheOffendingToken) {
  // `at` is line and column of the offending token. When the tokens run out inside a group, the
  // position is its closing delimiter: `(&)` reports 1:3 and `[u8;]` reports 1:5. When they run
  // out at the top level there is no token to point at, and the position is the call site. A name
  // before `=` or `:` in generic arguments must be a single segment, so `Foo<a::B = u8>` fails at
  // the `=` in column 10.
  const InvalidCase cases[] = {
      {.input = "", .message = "unexpected end of input, expected type", .at = "call site"},
      {.input = "(&)", .message = "unexpected end of input, expected type", .at = "1:3"},
      {.input = "[]", .message = "unexpected end of input, expected type", .at = "1:2"},
      {.input = "struct", .message = "expected type, found keyword `struct`", .at = "1:1"},
      {.input = "3", .message = "expected type", .at = "1:1"},
      {.input = "Vec<u8", .message = "expected `>`", .at = "call site"},
      {.input = "Vec<u8;", .message = "expected `>`", .at = "1:7"},
      {.input = "Vec<,>", .message = "expected type", .at = "1:5"},
      {.input = "Vec<u8 u8>", .message = "expected `>`", .at = "1:8"},
      {.input = "Foo<a::B = u8>", .message = "expected `>`", .at = "1:10"},
      {.input = "Foo<a::B: Clone>", .message = "expected `>`", .at = "1:9"},
      {.input = "(u8 u16)", .message = "unexpected token, expected `,`", .at = "1:5"},
      {.input = "(u8, u16 u32)", .message = "unexpected token, expected `,`", .at = "1:10"},
      {.input = "[u8 u16]", .message = "unexpected token, expected `;`", .at = "1:5"},
      {.input = "[u8, 3]", .message = "unexpected token, expected `;`", .at = "1:4"},
      {.input = "[u8; 3 4]", .message = "unexpected token", .at = "1:8"},
      {.input = "[u8;]", .message = "unexpected end of input, expected an expression", .at = "1:5"},
      {.input = "*u8", .message = "expected `const` or `mut`", .at = "1:2"},
      {.input = "*", .message = "unexpected end of input, expected `const` or `mut`", .at = "call site"},
      {.input = "<T as Tr>", .message = "expected `::`", .at = "call site"},
      {.input = "<T as Tr>::", .message = "unexpected end of input, expected identifier", .at = "call site"},
      {.input = "<T as Tr::X", .message = "expected `>`", .at = "call site"},
      {.input = "a::fn", .message = "expected identifier, found keyword `fn`", .at = "1:4"},
      {.input = "a::", .message = "unexpected end of input, expected identifier", .at = "call site"},
      {.input = "&'a", .message = "unexpected end of input, expected type", .at = "call site"},
      {.input = "&mut 'a T", .message = "expected type", .at = "1:6"},
      {.input = "impl", .message = "unexpected end of input, expected trait bound", .at = "call site"},
      {.input = "impl 3", .message = "expected trait bound", .at = "1:6"},
      {.input = "dyn + A", .message = "expected trait bound", .at = "1:5"},
      {.input = "impl ?'a", .message = "expected trait bound", .at = "1:7"},
      {.input = "impl ~Tr", .message = "expected `const`", .at = "1:7"},
      {.input = "impl (Tr + Send)", .message = "unexpected token", .at = "1:10"},
      {.input = "impl <T>::X", .message = "expected trait bound", .at = "1:6"},
      {.input = "unsafe u8", .message = "expected `fn`", .at = "1:8"},
      {.input = "extern \"C\"", .message = "unexpected end of input, expected `fn`", .at = "call site"},
      {.input = "fn", .message = "unexpected end of input, expected parentheses", .at = "call site"},
      {.input = "fn[u8]", .message = "expected parentheses", .at = "1:3"},
      {.input = "fn(u8 u16)", .message = "unexpected token, expected `,`", .at = "1:7"},
      {.input = "fn(fn: u8)", .message = "expected identifier, found keyword `fn`", .at = "1:4"},
      {.input = "fn() ->", .message = "unexpected end of input, expected type", .at = "call site"},
      {.input = "Fn(u8) -> ", .message = "unexpected end of input, expected type", .at = "call site"},
      {.input = "for<T> fn()", .message = "expected lifetime", .at = "1:5"},
      {.input = "for<'a fn()", .message = "expected `>`", .at = "1:8"},
      {.input = "$[]", .message = "expected type", .at = "1:2"},
      {.input = "$[u8 u16]", .message = "unexpected token", .at = "1:6"},
      {.input = "Vec<$[u8,]>", .message = "unexpected token", .at = "1:9"},
  };
  for (const InvalidCase& k : cases) testing::expect_invalid(k, full);
}

// Tuple structure: the codegen takes a tuple output type apart by elements.
TEST(TypesParse, TupleTypesListTheirElements) {
  struct Case {
    std::string_view input;
    bool is_tuple;
    // Expected elements as source text in order, without the separating commas; empty whenever the
    // type is no tuple.
    std::vector<std::string> elems;
  };
  // The comma makes the tuple: `(u8)` is a parenthesised type and `(u8,)` a tuple of one, while
  // `()` counts as no tuple here. Parentheses hide a tuple inside them, so `((u8, u16))` is none,
  // but an invisible group lets it through, so `$[(A, B)]` lists A and B. Commas in nested groups
  // or generic arguments, as in `Vec<(A, B)>`, split nothing at the outer level.
  const Case cases[] = {
      {.input = "()", .is_tuple = false, .elems = {}},
      {.input = "(u8)", .is_tuple = false, .elems = {}},
      {.input = "((u8, u16))", .is_tuple = false, .elems = {}},
      {.input = "(u8,)", .is_tuple = true, .elems = {"u8"}},
      {.input = "(A, B)", .is_tuple = true, .elems = {"A", "B"}},
      {.input = "(Vec<(A, B)>, &'a [u8; 3], fn(u8) -> u8,)",
       .is_tuple = true,
       .elems = {"Vec<(A, B)>", "&'a [u8; 3]", "fn(u8) -> u8"}},
      {.input = "(dyn A + B, C)", .is_tuple = true, .elems = {"dyn A + B", "C"}},
      {.input = "$[(A, B)]", .is_tuple = true, .elems = {"A", "B"}},
      {.input = "$[(A)]", .is_tuple = false, .elems = {}},
      {.input = "Vec<(A, B)>", .is_tuple = false, .elems = {}},
  };
  for (const Case& k : cases) {
    // The cursor and the ranges in the result refer to this buffer and context, so `p` has to stay
    // alive until the last comparison of the row.
    testing::Parsed p = testing::lex_for_test(k.input);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    auto r = parse_type(c);
    // An ASSERT rather than an EXPECT, because the value is read right below. The streamed text is
    // evaluated only on failure, so `error()` is not called on a successful result.
    ASSERT_TRUE(r.ok()) << "input: " << k.input << "\n" << r.error().message;
    EXPECT_TRUE(c.at_end()) << "input: " << k.input;
    EXPECT_EQ(r.value().is_tuple, k.is_tuple) << "input: " << k.input;
    std::vector<std::string> elems;
    for (TokenRange e : r.value().tuple_elems) elems.push_back(testing::range_text(p.lexed.tokens, e));
    std::vector<std::string> expected;
    // The expected text is normalized before it is compared with what `range_text` prints, so the
    // rows can be written with ordinary Rust spacing.
    for (const std::string& e : k.elems) expected.push_back(testing::normalize(e));
    EXPECT_EQ(elems, expected) << "input: " << k.input;
    // The range is half-open and takes in the delimiters, including those of an invisible group
    // whose inner tuple was listed. The extra parentheses around the expected value are needed:
    // the preprocessor would otherwise split the macro's arguments at the comma inside the braces.
    EXPECT_EQ(r.value().range, (TokenRange{TokenIndex{0}, TokenIndex{p.lexed.tokens.size()}})) << "input: " << k.input;
  }
}

// The second parameter of `parse_type` is an output: it tells a caller what kind of type was read
// without a second look at the tokens.
TEST(TypesParse, TheFormOfAParsedTypeIsReported) {
  struct Case {
    std::string_view input;
    TypeForm form;
  };
  // SimpleSegment is narrow: one plain name, with or without arguments in angle brackets. A
  // leading `::`, a qualified self type, `Self`, parenthesised arguments as in `Fn(u8)`, or an
  // invisible group around the name all give Path. Bounds joined by `+` are a TraitObject even
  // without `dyn`, whereas `impl A` is Other.
  const Case cases[] = {
      {.input = "Item", .form = TypeForm::SimpleSegment}, {.input = "Item<'a, u8>", .form = TypeForm::SimpleSegment},
      {.input = "a::Item", .form = TypeForm::Path},       {.input = "::Item", .form = TypeForm::Path},
      {.input = "Self", .form = TypeForm::Path},          {.input = "<T>::Item", .form = TypeForm::Path},
      {.input = "Fn(u8)", .form = TypeForm::Path},        {.input = "A + B", .form = TypeForm::TraitObject},
      {.input = "dyn A", .form = TypeForm::TraitObject},  {.input = "impl A", .form = TypeForm::Other},
      {.input = "m!()", .form = TypeForm::Other},         {.input = "&A", .form = TypeForm::Other},
      {.input = "$[Item]", .form = TypeForm::Path},
  };
  for (const Case& k : cases) {
    testing::Parsed p = testing::lex_for_test(k.input);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    // Starting from Other means that a row expecting another form passes only when `parse_type`
    // has written to the variable.
    TypeForm form = TypeForm::Other;
    auto r = parse_type(c, form);
    ASSERT_TRUE(r.ok()) << "input: " << k.input << "\n" << r.error().message;
    // Compared as integers, so a failure prints the two values as plain numbers.
    EXPECT_EQ(static_cast<int>(form), static_cast<int>(k.form)) << "input: " << k.input;
  }
}

TEST(TypesParse, BoundsStopBeforeWhatCannotStartABound) {
  // Unlike `impl` and `dyn`, which demand at least one bound, a bare list may be empty: with `> x`
  // nothing is consumed and that is still a success. A `+` may also trail, so `Clone + = u8` takes
  // the `+` and stops before `=`.
  const ValidCase cases[] = {
      {.input = "Clone + 'a + ?Sized + for<'b> Fn(&'b u8) -> u8, U", .rest = ", U"},
      {.input = "", .rest = ""},
      {.input = "> x", .rest = "> x"},
      {.input = "Clone +", .rest = ""},
      {.input = "Clone + = u8", .rest = "= u8"},
      {.input = "(Clone) + (?Sized) {}", .rest = "{}"},
      {.input = "~const PartialEq + async FnOnce() where", .rest = "where"},
      {.input = "Iterator<Item = u8> + use<'a> ;", .rest = ";"},
      {.input = "'a + 'b + 'static>", .rest = ">"},
      {.input = "$[Clone] + Copy"},
      {.input = "::core::fmt::Debug + self::Tr + super::Tr + crate::Tr"},
  };
  for (const ValidCase& k : cases) testing::expect_valid(k, [](Cursor& c) { return parse_bounds(c); });
  // Once a `?`, a `for<...>` or an opening parenthesis has been read, the parser is committed and
  // a trait must follow; stopping quietly is no longer an option. A lifetime is a bound of its own
  // but not inside parentheses, hence the error for `('a)`.
  const InvalidCase invalid[] = {
      {.input = "?", .message = "unexpected end of input, expected trait bound", .at = "call site"},
      {.input = "Clone + ?3", .message = "expected trait bound", .at = "1:10"},
      {.input = "('a)", .message = "expected trait bound", .at = "1:2"},
      {.input = "for<'a>", .message = "unexpected end of input, expected trait bound", .at = "call site"},
  };
  for (const InvalidCase& k : invalid) testing::expect_invalid(k, [](Cursor& c) { return parse_bounds(c); });
}

// A buffer of `depth` nested groups of `d` around `u8`, built without the lexer.
TokenBuffer nested(host::Delim d, uint32_t depth) {
  TokenBuffer buf;
  // All groups are opened before the identifier and closed after it, so each open has its close: a
  // depth of 3 with parentheses gives `(((u8)))`. Plain loops keep the helper itself free of
  // recursion at any depth.
  for (uint32_t i = 0; i < depth; ++i) buf.open_group(d, SpanId{1}, SpanId{1});
  buf.push_ident("u8", false, SpanId{2});
  for (uint32_t i = 0; i < depth; ++i) buf.close_group(SpanId{3});
  return buf;
}

// Input nested far beyond the limit has to come back as an ordinary error. Without a limit, a
// recursive parser would use stack for each level and could crash the process that hosts it.
TEST(TypesParse, DeepNestingIsOneCleanError) {
  for (host::Delim d : {host::Delim::Paren, host::Delim::Bracket, host::Delim::None}) {
    TokenBuffer buf = nested(d, 100000);
    host::ParseContext ctx;
    Cursor c = Cursor::whole(buf, ctx);
    auto r = parse_type(c);
    ASSERT_FALSE(r.ok()) << "delimiter " << static_cast<int>(d);
    EXPECT_EQ(r.error().message, "nesting is too deep: more than 256 levels");
    // Each level entered on the way down must be given back on the error path too; a count left
    // above zero would shrink the limit for the next parse with the same context.
    EXPECT_EQ(ctx.depth, 0u);
  }
  // Nesting through tokens rather than groups: references and generic arguments.
  for (std::string_view unit : {"&", "Vec<", "*const ", "fn() -> ", "<"}) {
    std::string text;
    // The openers are never closed, and need not be: the limit is reached after 256 levels, long
    // before the missing `>` could be noticed. That is why all units must give the same message,
    // and not a complaint about an unfinished type.
    for (int i = 0; i < 100000; ++i) text += unit;
    text += "u8";
    testing::Parsed p = testing::lex_for_test(text);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    auto r = parse_type(c);
    ASSERT_FALSE(r.ok()) << "unit " << unit;
    EXPECT_EQ(r.error().message, "nesting is too deep: more than 256 levels") << "unit " << unit;
  }
  // Shallow nesting is fine.
  TokenBuffer buf = nested(host::Delim::Paren, 100);
  // A new context starts counting at zero, and 100 levels stay below the 256 named in the message,
  // so the limit does not reject moderately nested types.
  host::ParseContext ctx;
  Cursor c = Cursor::whole(buf, ctx);
  EXPECT_TRUE(parse_type(c).ok());
}

// Sequences are loops: long ones parse without deep recursion.
TEST(TypesParse, LongSequencesParse) {
  struct Case {
    std::string_view head, unit, tail;
  };
  // Each input is the head, 100000 units and the tail. The tuple row therefore has 100001
  // elements, and the `fn` row ends in the variadic `...` after all its parameters.
  const Case cases[] = {
      {.head = "dyn ", .unit = "A + ", .tail = "A"},   {.head = "", .unit = "a::", .tail = "A"},
      {.head = "(", .unit = "u8, ", .tail = "u8)"},    {.head = "Vec<", .unit = "u8, ", .tail = "u8>"},
      {.head = "fn(", .unit = "u8, ", .tail = "...)"},
  };
  for (const Case& k : cases) {
    std::string text(k.head);
    for (int i = 0; i < 100000; ++i) text += k.unit;
    text += k.tail;
    testing::Parsed p = testing::lex_for_test(text);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    auto r = parse_type(c);
    // The nesting limit makes this a sharp test: if each item took a level of its own, the parse
    // would fail after 256 items instead of reading all of them.
    ASSERT_TRUE(r.ok()) << "unit " << k.unit << ": " << r.error().message;
    EXPECT_TRUE(c.at_end()) << "unit " << k.unit;
  }
}

TEST(TypesRender, RenderCopiesTheUserTokens) {
  testing::Parsed p = testing::lex_for_test("&'a [(u8, Vec<T>)]");
  Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
  auto r = parse_type(c);
  ASSERT_TRUE(r.ok());
  TokenWriter out;
  // The parsed type carries ranges and not the tokens themselves, so rendering needs the very
  // buffer it was parsed from.
  render_type(out, p.lexed.tokens, r.value());
  // `&`, `'`, `a` and the bracket group as one copied tree.
  ASSERT_EQ(out.tokens().size(), 4u);
  // Copy entries refer back to the input instead of spelling out new tokens.
  for (size_t i = 0; i < out.tokens().size(); ++i) EXPECT_EQ(out.tokens()[i].kind, host::OutKind::Copy);
  // The entry's `a` is an index into the source buffer: `&` is 0, `'` is 1, `a` is 2 and the
  // opening bracket is 3. Naming that bracket stands for the whole group, so its contents get no
  // entries of their own.
  EXPECT_EQ(out.tokens()[3].a, 3u);
}

}  // namespace
}  // namespace lv::syntax
