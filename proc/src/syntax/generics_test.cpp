/*
 * Runs short Rust snippets through the parsers for generic parameter lists and where clauses, then
 * checks the parsed fields, the errors and the tokens rendered back. Where a parsed value is
 * needed, lex_for_test gives a token buffer, a Cursor over the whole buffer feeds the parser, and
 * the result holds token indices into that buffer. The buffer therefore has to outlive the result,
 * and it is passed again to describe, predicates and the renderers, which look tokens up through
 * it. Tests for malformed input leave that sequence to expect_invalid and supply just the parse
 * call.
 */
#include "syntax/generics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing.h"
#include "source/print.h"
#include "syntax/parse_testing.h"

namespace lv::syntax {
namespace {

using testing::InvalidCase;
using testing::ValidCase;

// One parameter as `kind [attrs] const name : bounds = default ,`, each part
// only when present.
std::string describe(const TokenBuffer& buf, const GenericParam& p) {
  // Parts are collected first and joined with single spaces at the end, so an absent part leaves
  // no gap in the text that is compared with a case's `params`.
  std::vector<std::string> parts;
  switch (p.kind) {
    case GenericParamKind::Lifetime:
      parts.emplace_back("lifetime");
      break;
    case GenericParamKind::Type:
      parts.emplace_back("type");
      break;
    case GenericParamKind::Const:
      parts.emplace_back("const");
      break;
  }
  // The outer brackets are added here, around the attribute tokens: `#[cfg(x)] T` reads `type
  // [#[cfg(x)]] T`, and two attributes on one parameter stay together as `[#[a] #[b]]`.
  if (!p.attrs.empty()) parts.push_back("[" + testing::range_text(buf, p.attrs) + "]");
  // A const parameter shows the word twice, as in `const const N : usize`: the first is its kind,
  // the second shows that the keyword token was recorded.
  if (p.const_kw) parts.emplace_back("const");
  parts.push_back(testing::range_text(buf, p.name));
  // Colon and bounds are tested apart because a colon can stand without bounds: `U:,` gives `type
  // U : ,`.
  if (p.colon) parts.emplace_back(":");
  if (!p.bounds.empty()) parts.push_back(testing::range_text(buf, p.bounds));
  if (p.eq) parts.emplace_back("=");
  if (!p.default_value.empty()) parts.push_back(testing::range_text(buf, p.default_value));
  // Looks at `comma` and not at has_comma(), so a comma supplied through `fresh_comma` would not
  // appear in the description.
  if (p.comma) parts.emplace_back(",");
  std::string s;
  for (const std::string& part : parts) s += (s.empty() ? "" : " ") + part;
  return s;
}

// The cases fix where a list ends as much as what it holds. In `<T: Iterator<Item = u8>> {}` the
// first `>` closes the bound and the second closes the list; in `<T>= x` the `>` ends the list
// although `=` touches it, which leaves `= x`. A trailing comma belongs to the last parameter and
// does not start another one.
TEST(GenericsParse, ParametersFillEveryField) {
  struct Case {
    std::string_view input;
    std::vector<std::string_view> params;
    std::string_view rest = "";
  };
  const Case cases[] = {
      {.input = "<'a: 'b + 'c, T: Clone + 'a + ?Sized + for<'b> Fn(&'b u8) -> u8 = u8, const N: usize = 3>",
       .params = {"lifetime 'a : 'b + 'c ,", "type T : Clone + 'a + ?Sized + for<'b> Fn(&'b u8) -> u8 = u8 ,",
                  "const const N : usize = 3"}},
      {.input = "<#[cfg(x)] T, #[a] #[b] 'a, #[c] const N: u8,>",
       .params = {"type [#[cfg(x)]] T ,", "lifetime [#[a] #[b]] 'a ,", "const [#[c]] const N : u8 ,"}},
      {.input = "<T: (Clone) + ~const Eq, U:, V = Vec<T>, W: Tr +>",
       .params = {"type T : (Clone) + ~const Eq ,", "type U : ,", "type V = Vec<T> ,", "type W : Tr +"}},
      {.input = "<const A: usize = {1 + 2}, const B: i32 = -1, const C: bool = true, const D: usize = N, "
                "const E: usize = a::B, const F: char = 'x'>",
       .params = {"const const A : usize = {1 + 2} ,", "const const B : i32 = -1 ,", "const const C : bool = true ,",
                  "const const D : usize = N ,", "const const E : usize = a::B ,", "const const F : char = 'x'"}},
      {.input = "<T: Iterator<Item = u8>> {}", .params = {"type T : Iterator<Item = u8>"}, .rest = "{}"},
      {.input = "<T: Fn() -> u8>", .params = {"type T : Fn() -> u8"}},
      {.input = "<'a, 'b: 'a,>", .params = {"lifetime 'a ,", "lifetime 'b : 'a ,"}},
      {.input = "<'a:>", .params = {"lifetime 'a :"}},
      {.input = "<r#type, 'static>", .params = {"type r#type ,", "lifetime 'static"}},
      {.input = "<T = <U as Tr>::X>", .params = {"type T = <U as Tr>::X"}},
      {.input = "<>", .params = {}},
      {.input = "", .params = {}},
      {.input = "{ a: u8 }", .params = {}, .rest = "{ a: u8 }"},
      {.input = "<T>= x", .params = {"type T"}, .rest = "= x"},
      {.input = "<const N: usize = $[2 * M], T = $[Vec<u8>]>",
       .params = {"const const N : usize = $[2 * M] ,", "type T = $[Vec<u8>]"}},
  };
  for (const Case& k : cases) {
    testing::Parsed p = testing::lex_for_test(k.input);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    auto r = parse_generics(c);
    // Ends the test on a parse error, because the checks below read r.value().
    ASSERT_TRUE(r.ok()) << "input: " << k.input << "\n" << r.error().message;
    std::vector<std::string> got;
    for (const GenericParam& gp : r.value().params) got.push_back(describe(p.lexed.tokens, gp));
    std::vector<std::string> want;
    // Normalizing lets the cases be written in everyday Rust spacing and still equal the text that
    // range_text builds from the tokens.
    for (std::string_view w : k.params) want.push_back(testing::normalize(w));
    EXPECT_EQ(got, want) << "input: " << k.input;
    // The cursor has to stop right after the closing `>`. Comparing what is left between c.pos and
    // c.end catches a parser that takes too much even when the parameters come out right; for `{
    // a: u8 }` nothing may be consumed.
    EXPECT_EQ(testing::flat_text(p.lexed.tokens, c.pos, c.end), testing::normalize(k.rest)) << "input: " << k.input;
    // Brackets are recorded independently of parameters: `<>` sets both `lt` and `gt` with no
    // parameters, while empty input sets neither.
    EXPECT_EQ(r.value().lt.has_value(), k.input.starts_with("<")) << "input: " << k.input;
    EXPECT_EQ(r.value().gt.has_value(), k.input.starts_with("<")) << "input: " << k.input;
  }
}

// `at` is a line and column counted from 1, or `call site` when the input ran out. The error sits
// on the first token that cannot continue the list. In `<const N: usize = x + 1>` the path `x` is
// already a complete default, so `>` is expected at the `+` in column 21; in `<T: 3>` the bounds
// may be empty, so `>` is expected at the `3` in column 5.
TEST(GenericsParse, MalformedListsGiveOneError) {
  const InvalidCase cases[] = {
      {.input = "<T", .message = "expected `>`", .at = "call site"},
      {.input = "<T;", .message = "expected `>`", .at = "1:3"},
      {.input = "<T U>", .message = "expected `>`", .at = "1:4"},
      {.input = "<'a: T>", .message = "expected `>`", .at = "1:6"},
      {.input = "<'a = 'b>", .message = "expected `>`", .at = "1:5"},
      {.input = "<const N>", .message = "expected `:`", .at = "1:9"},
      {.input = "<const N: usize = x + 1>", .message = "expected `>`", .at = "1:21"},
      {.input = "<const N: usize = -x>", .message = "expected literal", .at = "1:20"},
      {.input = "<const N: usize = >", .message = "expected a literal, a block or a path", .at = "1:19"},
      {.input = "<const>", .message = "expected identifier", .at = "1:7"},
      {.input = "<,>", .message = "expected one of: lifetime, `const`, identifier", .at = "1:2"},
      {.input = "<#[a] >", .message = "expected one of: lifetime, `const`, identifier", .at = "1:7"},
      {.input = "<fn>", .message = "expected identifier, found keyword `fn`", .at = "1:2"},
      {.input = "<Self>", .message = "expected identifier, found keyword `Self`", .at = "1:2"},
      {.input = "<_>", .message = "expected identifier", .at = "1:2"},
      {.input = "<T = >", .message = "expected type", .at = "1:6"},
      {.input = "<T: 3>", .message = "expected `>`", .at = "1:5"},
      {.input = "<T: Clone + for<U> Fn()>", .message = "expected lifetime", .at = "1:17"},
  };
  for (const InvalidCase& k : cases) testing::expect_invalid(k, [](Cursor& c) { return parse_generics(c); });
}

// A where clause's predicates as written, each followed by `,` when it has one.
std::vector<std::string> predicates(const TokenBuffer& buf, const WhereClause& w) {
  std::vector<std::string> out;
  // A predicate's range stops before its comma, so the comma is added back from its own field.
  // This lets a case tell `where T: Tr<{ N }>,` from the same clause without the final comma.
  for (const WherePredicate& p : w.predicates) out.push_back(testing::range_text(buf, p.range) + (p.comma ? " ," : ""));
  return out;
}

// An ending token counts only outside nested brackets: the `=` in `Iterator<Item = u8>` and the
// `{` in `Tr<{ N }>` do not end the clause, but the `=` in `fn(u8): Copy = 1` does. A token that
// cannot continue the bounds, such as `x` after `'static + Clone`, also stops the clause without
// an error and is left to the caller. Bounds may be empty, so `T:, U: ,` gives two predicates.
TEST(GenericsParse, WhereClausesEndBeforeBraceSemicolonOrEq) {
  struct Case {
    std::string_view input;
    bool written;
    std::vector<std::string_view> predicates;
    std::string_view rest;
  };
  const Case cases[] = {
      {.input = "where T: Clone, 'a: 'b + 'c {}",
       .written = true,
       .predicates = {"T: Clone ,", "'a: 'b + 'c"},
       .rest = "{}"},
      {.input = "where Vec<T>: Debug, <T as Tr>::X: Copy;",
       .written = true,
       .predicates = {"Vec<T>: Debug ,", "<T as Tr>::X: Copy"},
       .rest = ";"},
      {.input = "where for<'a> F: Fn(&'a u8) -> u8, = x",
       .written = true,
       .predicates = {"for<'a> F: Fn(&'a u8) -> u8 ,"},
       .rest = "= x"},
      {.input = "where T: Tr<{ N }>,", .written = true, .predicates = {"T: Tr<{ N }> ,"}, .rest = ""},
      {.input = "where T: Fn() -> u8 {}", .written = true, .predicates = {"T: Fn() -> u8"}, .rest = "{}"},
      {.input = "where T: Iterator<Item = u8> + 'a {}",
       .written = true,
       .predicates = {"T: Iterator<Item = u8> + 'a"},
       .rest = "{}"},
      {.input = "where for<'a> &'a T: Copy, Self: Sized;",
       .written = true,
       .predicates = {"for<'a> &'a T: Copy ,", "Self: Sized"},
       .rest = ";"},
      {.input = "where [T; 3]: Copy, (A, B): Tr, fn(u8): Copy = 1",
       .written = true,
       .predicates = {"[T; 3]: Copy ,", "(A, B): Tr ,", "fn(u8): Copy"},
       .rest = "= 1"},
      {.input = "where T: Tr<Assoc: Copy>, U: ?Sized + for<'b> Tr<'b>",
       .written = true,
       .predicates = {"T: Tr<Assoc: Copy> ,", "U: ?Sized + for<'b> Tr<'b>"},
       .rest = ""},
      {.input = "where T:, U: , {}", .written = true, .predicates = {"T: ,", "U: ,"}, .rest = "{}"},
      {.input = "where T: 'static + Clone x", .written = true, .predicates = {"T: 'static + Clone"}, .rest = "x"},
      {.input = "where {}", .written = true, .predicates = {}, .rest = "{}"},
      {.input = "where", .written = true, .predicates = {}, .rest = ""},
      {.input = "{}", .written = false, .predicates = {}, .rest = "{}"},
      {.input = "", .written = false, .predicates = {}, .rest = ""},
  };
  for (const Case& k : cases) {
    testing::Parsed p = testing::lex_for_test(k.input);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    auto r = parse_where_clause(c);
    ASSERT_TRUE(r.ok()) << "input: " << k.input << "\n" << r.error().message;
    // The keyword alone sets where_kw, so `where {}` counts as written although has_predicates()
    // is false.
    EXPECT_EQ(r.value().where_kw.has_value(), k.written) << "input: " << k.input;
    std::vector<std::string> want;
    for (std::string_view w : k.predicates) want.push_back(testing::normalize(w));
    EXPECT_EQ(predicates(p.lexed.tokens, r.value()), want) << "input: " << k.input;
    EXPECT_EQ(r.value().has_predicates(), !k.predicates.empty()) << "input: " << k.input;
    // The ending token stays unread, whereas a comma after the last predicate is consumed: `-> u8,
    // = x` leaves `= x`.
    EXPECT_EQ(testing::flat_text(p.lexed.tokens, c.pos, c.end), testing::normalize(k.rest)) << "input: " << k.input;
  }
}

// The colon is required even though the bounds after it may be empty, so `where T` fails while
// `where T:,` parses. A good first predicate does not save the clause: in `where T: Clone, 5` the
// `5` in column 17 is tried as the next predicate's type and the whole parse fails.
TEST(GenericsParse, MalformedWhereClausesGiveOneError) {
  const InvalidCase cases[] = {
      {.input = "where T", .message = "expected `:`", .at = "call site"},
      {.input = "where T Clone", .message = "expected `:`", .at = "1:9"},
      {.input = "where 'a", .message = "expected `:`", .at = "call site"},
      {.input = "where 3: Copy", .message = "expected type", .at = "1:7"},
      {.input = "where for<T> T: X", .message = "expected lifetime", .at = "1:11"},
      {.input = "where for T: X", .message = "expected `<`", .at = "1:11"},
      {.input = "where T: Clone, 5", .message = "expected type", .at = "1:17"},
      {.input = "where T: Tr<", .message = "unexpected end of input, expected type", .at = "call site"},
  };
  for (const InvalidCase& k : cases) testing::expect_invalid(k, [](Cursor& c) { return parse_where_clause(c); });
}

// The renderings, token for token (jointness included: `T, >` has a comma that
// stands alone, as the copied comma does).
struct RenderCase {
  std::string_view input;
  std::string_view list;  // render_generic_list with Defaults::Keep
  std::string_view impl;  // render_impl_generics
  std::string_view type;  // render_type_generics
};

// Parameters move together with their own commas. In `<T, 'a>` the lifetime goes first and has no
// comma, so one is supplied before `T`; `T` keeps the comma it was written with, which now trails:
// `<'a, T, >`. The type rendering writes commas just between names, so the same input gives `<'a,
// T>`.
TEST(GenericsRender, ListsPrintLifetimesFirstWithTheirCommas) {
  // The expected texts are sensitive to spacing. `< #[cfg(x)]` needs its space because the
  // rendered `<` stands alone, and a `#` directly after it would make it joint.
  const RenderCase cases[] = {
      {.input = "<'a, T: Clone + 'a, const N: usize>",
       .list = "<'a, T: Clone + 'a, const N: usize>",
       .impl = "<'a, T: Clone + 'a, const N: usize>",
       .type = "<'a, T, N>"},
      {.input = "<T: Clone = u8, 'a, const N: usize = 3>",
       .list = "<'a, T: Clone = u8, const N: usize = 3>",
       .impl = "<'a, T: Clone, const N: usize>",
       .type = "<'a, T, N>"},
      {.input = "<T, 'a>", .list = "<'a, T, >", .impl = "<'a, T, >", .type = "<'a, T>"},
      {.input = "<T, 'a, U, 'b,>", .list = "<'a, 'b, T, U, >", .impl = "<'a, 'b, T, U, >", .type = "<'a, 'b, T, U>"},
      {.input = "<'a: 'b, 'b>", .list = "<'a: 'b, 'b>", .impl = "<'a: 'b, 'b>", .type = "<'a, 'b>"},
      {.input = "<#[cfg(x)] T: Clone = u8>",
       .list = "< #[cfg(x)] T: Clone = u8>",
       .impl = "< #[cfg(x)] T: Clone>",
       .type = "<T>"},
      {.input = "<T = u8, U = T>", .list = "<T = u8, U = T>", .impl = "<T, U>", .type = "<T, U>"},
      {.input = "<const N: usize = 3,>", .list = "<const N: usize = 3, >", .impl = "<const N: usize, >", .type = "<N>"},
      {.input = "<T:>", .list = "<T:>", .impl = "<T:>", .type = "<T>"},
      {.input = "<>", .list = "", .impl = "", .type = ""},
      {.input = "", .list = "", .impl = "", .type = ""},
  };
  for (const RenderCase& k : cases) {
    testing::Parsed p = testing::lex_for_test(k.input);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    auto r = parse_generics(c);
    ASSERT_TRUE(r.ok()) << "input: " << k.input << "\n" << r.error().message;
    const Generics& g = r.value();
    // One parse feeds all three renderers; separate writers keep their outputs from running
    // together.
    TokenWriter list, impl, type;
    render_generic_list(list, p.lexed.tokens, g, Defaults::Keep);
    render_impl_generics(impl, p.lexed.tokens, g);
    render_type_generics(type, p.lexed.tokens, g);
    // token_diff yields a text only on a mismatch, and ADD_FAILURE lets the test go on, so a wrong
    // list does not hide the result for the impl and type renderings.
    if (auto d = host::token_diff(list, p.lexed.tokens, k.list)) ADD_FAILURE() << "list of " << k.input << "\n" << *d;
    if (auto d = host::token_diff(impl, p.lexed.tokens, k.impl)) ADD_FAILURE() << "impl of " << k.input << "\n" << *d;
    if (auto d = host::token_diff(type, p.lexed.tokens, k.type)) ADD_FAILURE() << "type of " << k.input << "\n" << *d;
  }
}

TEST(GenericsRender, WrittenTokensKeepTheirSpansAndSuppliedOnesGetTheCallSite) {
  testing::Parsed p = testing::lex_for_test("<T, 'a>");
  Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
  auto r = parse_generics(c);
  ASSERT_TRUE(r.ok());
  const TokenBuffer& in = p.lexed.tokens;
  TokenWriter out;
  render_generic_list(out, in, r.value(), Defaults::Keep);
  // The writer's output becomes a buffer of its own here, so that spans can be checked by position
  // in the output against positions in the input.
  TokenBuffer got = source::materialize(out, in);
  // < ' a , T , >   from   < T , ' a >
  EXPECT_EQ(host::span_diff(got, {{.token = 0, .span = in[TokenIndex{0}].span},
                                  {.token = 1, .span = in[TokenIndex{3}].span},
                                  {.token = 2, .span = in[TokenIndex{4}].span},
                                  {.token = 3, .span = SpanId::call_site()},
                                  {.token = 4, .span = in[TokenIndex{1}].span},
                                  {.token = 5, .span = in[TokenIndex{2}].span},
                                  {.token = 6, .span = in[TokenIndex{5}].span}}),
            std::nullopt);

  // Generics made without brackets get call-site brackets.
  Generics bare = r.value();
  // Clearing the handles on a copy stands in for generics that were built without a written list;
  // the parameters still point into `in`.
  bare.lt.reset();
  bare.gt.reset();
  TokenWriter out2;
  render_type_generics(out2, in, bare);
  TokenBuffer got2 = source::materialize(out2, in);
  EXPECT_EQ(host::token_diff(got2, "<'a, T>"), std::nullopt);
  // Besides the brackets at 0 and 5, the separator at 3 has the call-site span, while `T` at 4
  // keeps the span it had in the input.
  EXPECT_EQ(host::span_diff(got2, {{.token = 0, .span = SpanId::call_site()},
                                   {.token = 3, .span = SpanId::call_site()},
                                   {.token = 4, .span = in[TokenIndex{1}].span},
                                   {.token = 5, .span = SpanId::call_site()}}),
            std::nullopt);
}

// What the code generator does to the rule-impl generics: a fresh `'input`
// appended, with a supplied comma after the previously last parameter.
TEST(GenericsRender, AFreshLifetimeIsPrintedAfterTheWrittenOnes) {
  struct Case {
    std::string_view input;
    std::string_view impl;
  };
  // In `<T>`, `T` first gets a fresh comma and the new lifetime is pushed after it. Rendering puts
  // `'input` in front, supplies a comma because a type follows, and then writes `T` with its fresh
  // comma: `<'input, T, >`. With `<'a>` the fresh comma ends up between the two lifetimes, and
  // nothing trails.
  const Case cases[] = {
      {.input = "<'a, T: Clone + 'a, const N: usize>", .impl = "<'a, 'input, T: Clone + 'a, const N: usize, >"},
      {.input = "", .impl = "<'input>"},
      {.input = "<T>", .impl = "<'input, T, >"},
      {.input = "<'a>", .impl = "<'a, 'input>"},
      {.input = "<T, 'a,>", .impl = "<'a, 'input, T, >"},
  };
  for (const Case& k : cases) {
    testing::Parsed p = testing::lex_for_test(k.input);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    auto r = parse_generics(c);
    ASSERT_TRUE(r.ok()) << "input: " << k.input;
    Generics g = r.value();
    // The renderer supplies a missing comma only between the last lifetime and a following type or
    // const parameter, so without this step `'a` and `'input` would be printed with no comma
    // between them. The emptiness test comes first because back() on an empty vector is undefined.
    if (!g.params.empty() && !g.params.back().has_comma()) g.params.back().fresh_comma = true;
    GenericParam input;
    // The kind is what moves this parameter ahead of the types, although it is pushed last. `name`
    // stays empty, and fresh_name is given without the apostrophe.
    input.kind = GenericParamKind::Lifetime;
    input.fresh_name = "input";
    input.fresh_span = SpanId{1};
    g.params.push_back(input);
    TokenWriter out;
    render_impl_generics(out, p.lexed.tokens, g);
    if (auto d = host::token_diff(out, p.lexed.tokens, k.impl)) ADD_FAILURE() << "input: " << k.input << "\n" << *d;
  }
}

// A trailing comma is printed again, since it belongs to its predicate: `'a: 'b, {}` renders up to
// and including that comma. For `where {}` the keyword was parsed, yet nothing is printed.
TEST(GenericsRender, WhereClausesPrintOnlyWithPredicates) {
  struct Case {
    std::string_view input;
    std::string_view rendered;
  };
  const Case cases[] = {
      {.input = "where T: Clone, 'a: 'b, {}", .rendered = "where T: Clone, 'a: 'b,"},
      {.input = "where Vec<T>: Debug ;", .rendered = "where Vec<T>: Debug"},
      {.input = "where {}", .rendered = ""},
      {.input = "{}", .rendered = ""},
  };
  for (const Case& k : cases) {
    testing::Parsed p = testing::lex_for_test(k.input);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    auto r = parse_where_clause(c);
    ASSERT_TRUE(r.ok()) << "input: " << k.input;
    TokenWriter out;
    render_where_clause(out, p.lexed.tokens, r.value());
    if (auto d = host::token_diff(out, p.lexed.tokens, k.rendered)) ADD_FAILURE() << "input: " << k.input << "\n" << *d;
  }
}

}  // namespace
}  // namespace lv::syntax
