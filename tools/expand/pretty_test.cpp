/*
 * Checks the Rust pretty printer in two ways: by exact text, and by lexing the printed text again
 * to see that no token was lost, joined or split. The table tests feed short sources through the
 * lexer, print the tokens and compare both ways; a further table of awkward token streams checks
 * the tokens alone. The last two tests print real macro expansions, one against its full expected
 * text and the rest, taken from files on disk, by tokens only. Exact text pins the look, while the
 * token check also covers inputs for which no layout is written down.
 */
#include "pretty.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "expand_testing.h"
#include "expansion.h"
#include "extract.h"
#include "host/testing.h"
#include "source/print.h"

namespace lv::expand {
namespace {

namespace fs = std::filesystem;

// Lexing the laid-out text gives the tokens back, as it does for the plain
// printer's text.
void expect_same_tokens(const host::TokenBuffer& buf, const std::string& pretty, std::string_view what) {
  // The reference is the plain printer's text lexed again, not `buf` itself, so a difference that
  // printing to text makes in any case is not blamed on the layout.
  auto plain = source::lex(source::to_rust_text(buf));
  // Guards the `std::get` below, which throws when the variant holds anything else. A fatal
  // assertion returns from this helper only, so the caller's loop goes on to its next case.
  ASSERT_TRUE(std::holds_alternative<source::Lexed>(plain)) << what;
  EXPECT_EQ(host::token_diff(std::get<source::Lexed>(plain).tokens, pretty), std::nullopt) << what << "\n" << pretty;
}

// Both views point at string literals, which live for the whole run; a view of a temporary string
// would dangle. `pretty` is compared byte for byte and ends without a newline.
struct LayoutCase {
  std::string_view source;
  std::string_view pretty;
};

void check_layouts(const LayoutCase* begin, const LayoutCase* end) {
  for (const LayoutCase* c = begin; c != end; ++c) {
    const source::Lexed in = host::lex_for_test(c->source);
    const std::string got = pretty_rust(in.tokens);
    // Not fatal, so one run reports every row whose layout is off. Rows have no names, so the
    // source text identifies the one that failed.
    EXPECT_EQ(got, c->pretty) << "source: " << c->source;
    expect_same_tokens(in.tokens, got, c->source);
  }
}

// The same braces are laid out by context: `let rule = { Ws };` stays whole, but in `let v = if a
// { b } else { c }; x` each group is a body, so `b` and `c` get lines of their own, `else` and `;`
// follow the closing brace, and `x` starts a new line. No row gains a trailing comma, since that
// would add a token.
TEST(PrettyRust, ItemsStatementsAndBodies) {
  const LayoutCase cases[] = {
      // Items and statements one per line, bodies indented.
      {"mod m { #![allow(x)] use super::*; struct S; fn f() {} }",
       "mod m {\n    #![allow(x)]\n    use super::*;\n    struct S;\n    fn f() {}\n}"},
      {"#[derive(Debug)] #[cfg(x)] pub(crate) struct S { a: u8, b: (u8, u16) }",
       "#[derive(Debug)]\n#[cfg(x)]\npub(crate) struct S {\n    a: u8,\n    b: (u8, u16)\n}"},
      // A where clause has lines of its own, like rustfmt's.
      {"impl<'a, T: Clone> ::x::Tr<'a, str> for S<'a, T> where T: Copy, 'a: 'static { type O = (); }",
       "impl<'a, T: Clone> ::x::Tr<'a, str> for S<'a, T>\nwhere\n    T: Copy,\n    'a: 'static\n{\n    type O = "
       "();\n}"},
      {"struct W<T>(T) where T: Copy; fn g() {}", "struct W<T>(T)\nwhere\n    T: Copy;\nfn g() {}"},
      // A block without statements stays on its line; a body does not.
      {"let rule = { Ws }; let p = S { a: 1, ..d };", "let rule = { Ws };\nlet p = S { a: 1, ..d };"},
      {"fn name(&self) -> Option<&'static str> { Some(stringify!(S)) }",
       "fn name(&self) -> Option<&'static str> {\n    Some(stringify!(S))\n}"},
      // A lifetime before a path from the root keeps its space.
      {"fn f(x: &'static ::core::primitive::str, y: &'a ::a::B<'b>) {}",
       "fn f(x: &'static ::core::primitive::str, y: &'a ::a::B<'b>) {}"},
      {"let v = if a { b } else { c }; x", "let v = if a {\n    b\n} else {\n    c\n};\nx"},
      // Match arms, one per line; blocks inside calls close on the call's line.
      {"Some(match &self { Self::A => \"E::A\", Self::C { .. } => \"E::C\" })",
       "Some(match &self {\n    Self::A => \"E::A\",\n    Self::C { .. } => \"E::C\"\n})"},
      {"x.map_err(|err| { (*i, *j) = b; e(err) }); 'b: { break 'b; } y",
       "x.map_err(|err| {\n    (*i, *j) = b;\n    e(err)\n});\n'b: {\n    break 'b;\n}\ny"},
      {"if let Err(e) = f() {{ g(); }};", "if let Err(e) = f() {\n    {\n        g();\n    }\n};"},
      // An attribute in a parameter list stays there.
      {"fn f(#[a] x: u8) {}", "fn f(#[a] x: u8) {}"},
  };
  check_layouts(std::begin(cases), std::end(cases));
}

// Many rows expect their own source back. The printer sees only tokens, so the spaces in the
// result are its own choice and a wrong guess shows up as a changed space. `&a & *b - -c * !d`
// puts prefix and infix uses of `&` and `-` side by side.
TEST(PrettyRust, OperatorsAndPaths) {
  const LayoutCase cases[] = {
      // Generics against comparisons.
      {"let v = Vec::<Vec<u8>>::new(); let b = a < c && d > e;",
       "let v = Vec::<Vec<u8>>::new();\nlet b = a < c && d > e;"},
      {"match ::x::Rule::<'input, str>::parse_at(&rule, input) {}",
       "match ::x::Rule::<'input, str>::parse_at(&rule, input) {}"},
      {"impl<'input> ::x::R for W<'input> {}", "impl<'input> ::x::R for W<'input> {}"},
      {"fn f<T: ?Sized + 'a>(x: &T) -> impl Fn(u8) -> u8 {}", "fn f<T: ?Sized + 'a>(x: &T) -> impl Fn(u8) -> u8 {}"},
      {"let q = <T as Tr>::NAME; let c = *p < 'z';", "let q = <T as Tr>::NAME;\nlet c = *p < 'z';"},
      // Prefix and infix operators.
      {"let x = &a & *b - -c * !d; f(&mut *x, -1)", "let x = &a & *b - -c * !d;\nf(&mut *x, -1)"},
      {"r(&'cursor mut &'input str)", "r(&'cursor mut &'input str)"},
      // Closures.
      {"f(|x: &u8| x + 1, || 2, move |y| y)", "f(|x: &u8| x + 1, || 2, move |y| y)"},
      {"let m = a | b;", "let m = a | b;"},
      // Paths, fields, ranges, macros, `?`.
      {"use a::{b, c}; self.name().or(x.0)?; '0'..='9'; v[1..]; S(..)",
       "use a::{b, c};\nself.name().or(x.0)?;\n'0'..='9';\nv[1..];\nS(..)"},
      {"println!(\"{}\", x); vec![1, 2]; macro_rules! m { () => {} }",
       "println!(\"{}\", x);\nvec![1, 2];\nmacro_rules! m {\n    () => {}\n}"},
      {"let r#arg_0: _ = first; return (a)(b);", "let r#arg_0: _ = first;\nreturn (a)(b);"},
      // Weak keywords are words outside their one place: `union` calls like
      // any name, and its item still has a body.
      {"let s = a.union(&b); union(x, y); union U { a: u8 } let raw = safe(1);",
       "let s = a.union(&b);\nunion(x, y);\nunion U {\n    a: u8\n}\nlet raw = safe(1);"},
  };
  check_layouts(std::begin(cases), std::end(cases));
}

// Token streams that need a space to stay what they are.
TEST(PrettyRust, KeepsTheTokens) {
  // Several of these are not valid Rust, which is fine because only tokens are compared. Closing
  // the gap would change the meaning: `& &x` would read as `&&`, `- > x` as an arrow, and `a / /
  // b` would start a comment that swallows `b`.
  const std::string_view sources[] = {
      "& &x",
      "a: :b",
      "- > x",
      "+ =",
      "x . 0.1",
      "a / / b",
      "a / * b",
      "a /= b",
      "< < T as A > :: B as C > :: D",
      "'a: loop {}",
      "x = - - 1;",
      "#[a] #![b] # [c]",
      "a? ;",
      ", , ;",
      "$x $ y",
      "fn f() { a;; b }",
      "match x { A => 1,-1 }",
      "mod m { #[a]#[b] struct S; }",
  };
  for (std::string_view s : sources) {
    const source::Lexed in = host::lex_for_test(s);
    expect_same_tokens(in.tokens, pretty_rust(in.tokens), s);
  }
  // A joint `/` before `/` stays apart, and a none-delimited group prints its
  // contents.
  host::TokenBuffer buf;
  // Built by hand because a none-delimited group has no characters in source text for a lexer to
  // find.
  buf.push_ident("a", false, host::SpanId{0});
  buf.open_group(host::Delim::None, host::SpanId{0}, host::SpanId{0});
  // Joint asks for the next punctuation to be written against this one, but the next one lies
  // outside the group and is another `/`. Obeying it would print `//` and turn the rest into a
  // comment; the second `/` before `*` would likewise open a block comment.
  buf.push_punct('/', host::Spacing::Joint, host::SpanId{0});
  buf.close_group(host::SpanId{0});
  buf.push_punct('/', host::Spacing::Joint, host::SpanId{0});
  buf.push_punct('*', host::Spacing::Alone, host::SpanId{0});
  EXPECT_EQ(pretty_rust(buf), "a / / *");
}

// What a user reads for a rule of one alternative.
TEST(PrettyRust, AnExpansion) {
  TestCrate crate;
  // `'a'` supplies the rule's `char`, while `_ 'b'` must match but yields nothing: below, `first`
  // becomes `arg_0` and is returned, and the second parse is only tested for `__Err`.
  const source::Lexed file = host::lex_for_test("lor_vex::define! { grammar G<str> { pub A -> char = 'a', _ 'b'; } }");
  const std::vector<Invocation> found = find_invocations(file.tokens);
  // Fatal, because `found[0]` on an empty vector is undefined behaviour.
  ASSERT_EQ(found.size(), 1u);
  const Expansion e = expand_invocation(found[0], file.map);
  ASSERT_TRUE(e.ok()) << (e.messages.empty() ? "" : e.messages[0].text);
  // Every space and line break in the raw string counts, so reindenting it breaks the test, as
  // does any change to what the macro expands to. Long lines such as the `parse_at` signature stay
  // whole because the printer does not wrap.
  EXPECT_EQ(pretty_rust(e.tokens), R"(#[allow(non_snake_case)]
mod G {
    #![allow(unused_imports)]
    #![allow(clippy::double_parens, clippy::redundant_closure_call)]
    use super::*;
    use ::lor_vex::NamedRule as _;
    pub struct A;
    impl ::lor_vex::NamedRule for A {
        fn name(&self) -> ::lor_vex::__Option<&'static ::lor_vex::__str> {
            ::lor_vex::__Some(::lor_vex::__stringify!(A))
        }
    }
    impl<'input> ::lor_vex::Rule<'input, str> for A {
        type Output = char;
        #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]
        fn parse_at<'cursor, 'this, 'index>(&'this self, input: &'cursor mut &'input str, index: &'index mut ::lor_vex::__usize) -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError>
        where
            'input: 'this
        {
            #[allow(unused)]
            let __before = (*input, *index);
            let _ = ("min_options: ", 1usize, "max_options:", 1usize);
            'b: {
                let rule = { 'a' };
                match ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index) {
                    ::lor_vex::__Ok(first) => {
                        let arg_0: char = first;
                        let rule = { 'b' };
                        if let ::lor_vex::__Err(err) = ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index) {
                            {
                                (*input, *index) = __before;
                                return ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name().or(self.name()), *index))
                            }
                        };
                        return ::lor_vex::__Ok((r#arg_0));
                    }
                    ::lor_vex::__Err(err) => {
                        {
                            (*input, *index) = __before;
                            return ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), rule.name().or(self.name()), *index))
                        }
                    }
                }
            }
            ::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)), self.name(), *index))
        }
    }
})");
}

// Every expansion of the fixtures and examples keeps its tokens.
TEST(PrettyRust, ExpansionsOfTheFixturesKeepTheirTokens) {
  TestCrate crate;
  // Paths start from the source directory, so the working directory does not matter. A missing
  // directory throws and fails the test; subdirectories are not entered.
  for (const char* dir : {"tests/fixtures/run_pass", "tests/fixtures/compile_fail", "runtime/examples"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(LORVEX_SOURCE_DIR) / dir)) {
      if (entry.path().extension() != ".rs") continue;
      const std::string source = read_file(entry.path());
      auto lexed = source::lex(source);
      // A file that does not lex has no tokens to search for invocations, so it is passed over.
      if (!std::holds_alternative<source::Lexed>(lexed)) continue;
      const source::Lexed& file = std::get<source::Lexed>(lexed);
      for (const Invocation& inv : find_invocations(file.tokens)) {
        const Expansion e = expand_invocation(inv, file.map);
        // An expansion that reports errors is skipped, not failed: this test is about layout.
        // Files come in no fixed order, so the file name is passed along to place a failure.
        if (e.ok()) expect_same_tokens(e.tokens, pretty_rust(e.tokens), entry.path().filename().string());
      }
    }
  }
}

}  // namespace
}  // namespace lv::expand
