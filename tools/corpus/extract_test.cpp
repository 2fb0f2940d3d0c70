/*
 * Checks which fragments are found in a Rust text, where each one ends and in what order they
 * come. The table test lexes each input, extracts its fragments and turns them into `kind: text`
 * strings; the expected texts are lexed and printed by the same function, so both sides get the
 * same spacing and can be compared as plain strings. The other tests look at what strings alone
 * would not show: the count of fragments skipped for a `$`, very deep nesting, and the spans and
 * jointness of a copied range.
 */
#include "extract.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "check.h"
#include "source/lexer.h"

namespace lv::corpus {
namespace {

// A lex error is recorded as a failure but does not stop the caller, which goes on with an empty
// buffer. A bad input therefore usually causes a second, mismatching comparison; the lex message
// is the one to read first.
host::TokenBuffer lex_or_fail(std::string_view text) {
  auto r = source::lex(text);
  if (auto* e = std::get_if<source::LexError>(&r)) {
    ADD_FAILURE() << "lex error in `" << text << "`: " << e->message;
    return host::TokenBuffer{};
  }
  return std::move(std::get<source::Lexed>(r).tokens);
}

// `kind: text` of every fragment, the text in fragment_text's spacing.
std::vector<std::string> describe(const host::TokenBuffer& buf, const Extraction& ex) {
  std::vector<std::string> out;
  for (const Fragment& f : ex.fragments)
    out.push_back(std::string(kind_name(f.kind)) + ": " + fragment_text(buf, f.range));
  return out;
}

// `kind: rust text` with the text re-spaced as fragment_text prints it.
std::string expected(std::string_view kind, std::string_view text) {
  // The text is lexed on its own, so it must have balanced delimiters. Its whole buffer is the
  // range, with no check that it forms one fragment: `Vec<u8>` becomes four tokens and prints as
  // `Vec < u8 >`, just as the same tokens do when cut out of a longer input.
  host::TokenBuffer b = lex_or_fail(text);
  return std::string(kind) + ": " + fragment_text(b, host::TokenRange{host::TokenIndex{0}, host::TokenIndex{b.size()}});
}

struct Frag {
  // Has to be spelled as kind_name returns it, since it becomes part of the compared string.
  std::string_view kind;
  // Spaces between words are free, but operators must be written closed up: jointness decides the
  // printed spacing, so `: :` would not equal `::`.
  std::string_view text;
};

struct ExtractCase {
  std::string_view input;
  // In the order of their first tokens, so an initialiser comes before the fragments nested inside
  // it.
  std::vector<Frag> fragments;
};

// The lists are compared whole, so a fragment too many fails a row just as a missing one does.
// That is how rows show that something is left alone: `const A: u8;` in a trait has no value, its
// type scan stops at the `;`, and neither a type nor an expression may appear.
TEST(CorpusExtract, FindsFragmentsWithTheirExtent) {
  // Several rows write `>=` without a space on purpose. In `const X: Vec<u8>= v` the type scan
  // goes to depth 1 at `<` and back to 0 at `>`, then stops at the `=`, giving `Vec<u8>` and `v`.
  // Were `>=` taken as one operator, the angle bracket would stay open and the item would be lost.
  const ExtractCase cases[] = {
      {.input = "#[derive(Debug)] /// doc\npub(crate) struct A<T: Fn() -> u8> where T: Clone { a: T }",
       .fragments =
           {{"derive",
             "#[derive(Debug)] #[doc = \" doc\"] pub(crate) struct A<T: Fn() -> u8> where T: Clone { a: T }"}}},
      {.input = "struct U(u8) where u8: Copy; pub enum E<const N: usize = { 3 }> { A = 1, B } struct V;",
       .fragments = {{"derive", "struct U(u8) where u8: Copy;"},
                     {"derive", "pub enum E<const N: usize = { 3 }> { A = 1, B }"},
                     {"derive", "struct V;"}}},
      // `union` names a union only at an item's start, before a name.
      {.input = "union U { a: u8 } fn union() {} fn f() { x.union(y); union::<u8>(); }",
       .fragments = {{"derive", "union U { a: u8 }"}}},
      {.input = "const X: Vec<u8>= v; static mut Y: fn() -> u8 = f; const fn g() {} const _: () = ();"
                " pub static Z: &'static str = \"z\";",
       .fragments = {{"const-type", "Vec<u8>"},
                     {"const-expr", "v"},
                     {"static-type", "fn() -> u8"},
                     {"static-expr", "f"},
                     {"const-type", "()"},
                     {"const-expr", "()"},
                     {"static-type", "&'static str"},
                     {"static-expr", "\"z\""}}},
      // Declarations without a value, bounds and where clauses before `=`.
      {.input = "trait T { const A: u8; const B: [u8; 2] = [1; 2]; type C; type D: Clone; type W where T: X = u8; }"
                " extern \"C\" { static E: u8; }",
       .fragments = {{"const-type", "[u8; 2]"}, {"const-expr", "[1; 2]"}}},
      {.input = "type A<T: Fn() -> u8> = Vec<T>; impl X { type B<'a> = &'a u8 where Self: 'a; } type C<T>= D<T>;",
       .fragments = {{"alias-type", "Vec<T>"}, {"alias-type", "&'a u8"}, {"alias-type", "D<T>"}}},
      {.input = "fn f() { let x = 1; let (a, b): (u8, u8) = (1, 2); let w; let q: u8; }",
       .fragments = {{"let-pat", "x"},
                     {"let-expr", "1"},
                     {"let-pat", "(a, b)"},
                     {"let-type", "(u8, u8)"},
                     {"let-expr", "(1, 2)"},
                     {"let-pat", "w"},
                     {"let-pat", "q"},
                     {"let-type", "u8"}}},
      // let-else: the `else` of an `if` follows a brace group, that of a
      // let-else does not; `..=` is a range, `Vec<u8>=` a type and a `=`.
      {.input = "fn f() { let Some(y) = o else { return; }; let z = if a { b } else { c };"
                " let 0..=9 = n else { panic!() }; let v: Vec<u8>= vec![]; }",
       .fragments = {{"let-pat", "Some(y)"},
                     {"let-else-expr", "o"},
                     {"let-pat", "z"},
                     {"let-expr", "if a { b } else { c }"},
                     {"let-pat", "0..=9"},
                     {"let-else-expr", "n"},
                     {"let-pat", "v"},
                     {"let-type", "Vec<u8>"},
                     {"let-expr", "vec![]"}}},
      // `let` only starts a statement: not in `if let`, `while let` or chains.
      {.input = "fn f() { if let Some(q) = r {} while let A = b && let C = d {} #[allow(x)] let e = 5; }",
       .fragments = {{"let-pat", "e"}, {"let-expr", "5"}}},
      {.input = "macro_rules! m { () => { let a = 1; struct S; } } fn f() { m! { let b = 2; } std::m!(let c = 3;)"
                " if !(a) { let d = 4; } } macro n($x:expr) { let e = $x; }",
       .fragments = {{"let-pat", "d"}, {"let-expr", "4"}}},
      // `const` and `static` inside types and expressions start no item.
      {.input = "fn f(x: *const u8) -> &'static str { let a = b as *const T; impl const X for Y {} }",
       .fragments = {{"fn-param-pat", "x"},
                     {"fn-param-type", "*const u8"},
                     {"fn-ret-type", "&'static str"},
                     {"let-pat", "a"},
                     {"let-expr", "b as *const T"}}},
      {.input = "fn f<T: Fn() -> u8>(&self, mut a: Vec<T>, (b, c): (u8, u8), #[x] d: impl Fn(u8, u8) -> u8,)"
                " -> Result<Vec<T>, E> where T: X {}",
       .fragments = {{"fn-param-pat", "mut a"},
                     {"fn-param-type", "Vec<T>"},
                     {"fn-param-pat", "(b, c)"},
                     {"fn-param-type", "(u8, u8)"},
                     {"fn-param-pat", "d"},
                     {"fn-param-type", "impl Fn(u8, u8) -> u8"},
                     {"fn-ret-type", "Result<Vec<T>, E>"}}},
      // `self` gives its type only; anonymous and variadic parameters nothing.
      {.input = "trait T { fn g(self: Box<Self>) -> impl Iterator<Item = u8> + '_; fn h(u8); }"
                " extern \"C\" { fn p(f: *const u8, args: ...) -> i32; } type F = fn(u8) -> u8;",
       .fragments = {{"fn-param-type", "Box<Self>"},
                     {"fn-ret-type", "impl Iterator<Item = u8> + '_"},
                     {"fn-param-pat", "f"},
                     {"fn-param-type", "*const u8"},
                     {"fn-ret-type", "i32"},
                     {"alias-type", "fn(u8) -> u8"}}},
      {.input = "const C: u8 = { let t = 1; t }; fn g() { 'a: { let x = |y: u8| { let z = y; z }; } }",
       .fragments = {{"const-type", "u8"},
                     {"const-expr", "{ let t = 1; t }"},
                     {"let-pat", "t"},
                     {"let-expr", "1"},
                     {"let-pat", "x"},
                     {"let-expr", "|y: u8| { let z = y; z }"},
                     {"let-pat", "z"},
                     {"let-expr", "y"}}},
      {.input = "#![allow(x)] struct S; fn f() { #![allow(y)] let a = 1; }",
       .fragments = {{"derive", "struct S;"}, {"let-pat", "a"}, {"let-expr", "1"}}},
      // Paths in patterns: `::` is no type colon.
      {.input = "fn f() { let E::A { x: y } = e; let ::std::X(z): std::X = w; }",
       .fragments = {{"let-pat", "E::A { x: y }"},
                     {"let-expr", "e"},
                     {"let-pat", "::std::X(z)"},
                     {"let-type", "std::X"},
                     {"let-expr", "w"}}},
  };
  for (const ExtractCase& k : cases) {
    host::TokenBuffer buf = lex_or_fail(k.input);
    std::vector<std::string> want;
    for (const Frag& f : k.fragments) want.push_back(expected(f.kind, f.text));
    EXPECT_EQ(describe(buf, extract_fragments(buf)), want) << "input: " << k.input;
  }
}

// Each piece of a statement is judged by itself: `$y` drops the initialiser of the first `let`,
// while its pattern `x` is still reported.
TEST(CorpusExtract, LeavesOutFragmentsWithMetavariables) {
  std::string_view input = "fn f() { let x = $y; let z = 1; }";
  host::TokenBuffer buf = lex_or_fail(input);
  Extraction ex = extract_fragments(buf);
  EXPECT_EQ(describe(buf, ex),
            (std::vector<std::string>{expected("let-pat", "x"), expected("let-pat", "z"), expected("let-expr", "1")}))
      << "input: " << input;
  // The counter is kept per kind, so the skipped initialiser must show up under LetExpr, once.
  EXPECT_EQ(ex.skipped_metavar[static_cast<size_t>(FragmentKind::LetExpr)], 1u) << "input: " << input;
}

// A walk that called itself for each group would risk running out of call stack at this depth; the
// extractor keeps its frames in a vector instead. The parentheses allow no statements, but the
// brace group in the middle does again, so the inner `let` must still be found after 200000
// levels.
TEST(CorpusExtract, WalksDeepNestingWithoutRecursion) {
  constexpr int kDepth = 200000;
  std::string input = "fn f() { let a = ";
  input.append(kDepth, '(');
  input += "{ let b = 2; b }";
  input.append(kDepth, ')');
  input += "; }";
  host::TokenBuffer buf = lex_or_fail(input);
  Extraction ex = extract_fragments(buf);
  // The four are `a`, its whole parenthesised initialiser, `b` and `2`. The count has to hold
  // before index 3 is read, and sorting by first token puts `2` last.
  ASSERT_EQ(ex.fragments.size(), 4u);
  EXPECT_EQ(fragment_text(buf, ex.fragments[3].range), "2");
}

TEST(CorpusExtract, CopiesARangeWithItsSpans) {
  host::TokenBuffer buf = lex_or_fail("let v: Vec<u8>= x;");
  // `Vec < u8 >`: the `>` was joint with the `=` that is not copied.
  host::TokenRange r{host::TokenIndex{3}, host::TokenIndex{7}};
  // Tokens 0 to 2 are `let`, `v` and `:`, so the range covers `Vec`, `<`, `u8` and `>`; the end
  // index 7 is the `=` and is excluded.
  host::TokenBuffer copy = copy_range(buf, r);
  ASSERT_EQ(copy.size(), 4u);
  for (uint32_t i = 0; i < copy.size(); ++i) {
    // Token i of the copy is token 3 + i of the source. Equal span ids are what let an error found
    // in the copy be placed in the file.
    EXPECT_EQ(copy[host::TokenIndex{i}].span, buf[host::TokenIndex{3 + i}].span) << "token " << i;
  }
  // Shows that the `>` really was joint in the source and still is after copying, so the false
  // below comes from copy_range making the last punctuation stand alone.
  EXPECT_TRUE(buf.joint(host::TokenIndex{6}));
  EXPECT_FALSE(copy.joint(host::TokenIndex{3}));
  EXPECT_EQ(fragment_text(copy, host::TokenRange{host::TokenIndex{0}, host::TokenIndex{copy.size()}}), "Vec < u8 >");
}

}  // namespace
}  // namespace lv::corpus
