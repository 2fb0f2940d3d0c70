#include "extract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing.h"
#include "source/print.h"

namespace lv::expand {
namespace {

struct Found {
  MacroKind kind;
  // The macro's input, as Rust text.
  const char* input;
  // Where its call site is: line and column of the file.
  source::SourcePos site;
};

struct Case {
  const char* file;
  std::vector<Found> found;
};

void check(const Case& c) {
  SCOPED_TRACE(testing::Message() << "file: " << c.file);
  const source::Lexed lexed = host::lex_for_test(c.file);
  const std::vector<Invocation> got = find_invocations(lexed.tokens);
  ASSERT_EQ(got.size(), c.found.size());
  for (size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "invocation " << k);
    EXPECT_EQ(got[k].kind, c.found[k].kind);
    EXPECT_EQ(host::token_diff(got[k].input, c.found[k].input), std::nullopt);
    ASSERT_LT(got[k].site.v, lexed.map.size());
    EXPECT_EQ(lexed.map[got[k].site].start, c.found[k].site);
  }
}

TEST(FindInvocations, Defines) {
  const Case cases[] = {
      {.file = "lor_vex::define! { grammar G<str> {} }", .found = {{MacroKind::Define, "grammar G<str> {}", {1, 1}}}},
      // Any delimiter; the call site is the path's first token, `::` included.
      {.file = "fn f() {\n  ::lor_vex::define!(grammar G<str> {});\n}",
       .found = {{MacroKind::Define, "grammar G<str> {}", {2, 3}}}},
      {.file = "x; define![a b]", .found = {{MacroKind::Define, "a b", {1, 4}}}},
      {.file = "mod m { lor_vex::define!{} } lor_vex::define!{x}",
       .found = {{MacroKind::Define, "", {1, 9}}, {MacroKind::Define, "x", {1, 30}}}},
      // The input of a define is not looked into.
      {.file = "define! { define!{} #[derive(NamedRule)] struct S; }",
       .found = {{MacroKind::Define, "define!{} #[derive(NamedRule)] struct S;", {1, 1}}}},
      // Not invocations: no `!`, no group, and a `macro_rules!` body, which is
      // a template.
      {.file = "define { x } fn define() {} define!;", .found = {}},
      {.file = "macro_rules! g { ($n:ident) => { lor_vex::define! { grammar $n<str> {} } }; } g!(G);", .found = {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(FindInvocations, Derives) {
  const Case cases[] = {
      {.file = "#[derive(Debug, NamedRule)]\npub struct S;",
       .found = {{MacroKind::DeriveNamed, "pub struct S;", {1, 17}}}},
      // The item keeps its other attributes, in order; the call site of a
      // path is its first token.
      {.file = "#[doc = \"x\"] #[derive(lor_vex::NamedRule)] #[repr(C)] struct S(u8);",
       .found = {{MacroKind::DeriveNamed, "#[doc = \"x\"] #[repr(C)] struct S(u8);", {1, 23}}}},
      {.file = "#[derive(NamedRule)] enum E { A, B(u8) } fn f() {}",
       .found = {{MacroKind::DeriveNamed, "enum E { A, B(u8) }", {1, 10}}}},
      // Items inside modules and bodies; an item begins after the statement,
      // block or inner attribute before it.
      {.file = "mod m { #![allow(x)] #[derive(NamedRule)] union U { a: u8 } }",
       .found = {{MacroKind::DeriveNamed, "union U { a: u8 }", {1, 31}}}},
      {.file = "fn f() { let x = 1; if x {} #[derive(NamedRule)] struct S; }",
       .found = {{MacroKind::DeriveNamed, "struct S;", {1, 38}}}},
      {.file = "#[derive(NamedRule)] struct A;\n#[derive(NamedRule)] struct B;",
       .found = {{MacroKind::DeriveNamed, "struct A;", {1, 10}}, {MacroKind::DeriveNamed, "struct B;", {2, 10}}}},
      // An item inside a derived item's groups is found as well, after it.
      {.file = "#[derive(NamedRule)] struct S([u8; { #[derive(NamedRule)] struct T; 0 }]);",
       .found = {{MacroKind::DeriveNamed, "struct S([u8; { #[derive(NamedRule)] struct T; 0 }]);", {1, 10}},
                 {MacroKind::DeriveNamed, "struct T;", {1, 47}}}},
      // A derive after the item has begun is no outer attribute: it stays in
      // the item, where the derive reports it, and starts no item of its own.
      {.file = "pub #[derive(NamedRule)] struct S;",
       .found = {{MacroKind::DeriveNamed, "pub #[derive(NamedRule)] struct S;", {1, 14}}}},
      {.file = "#[derive(NamedRule)] pub #[derive(NamedRule)] pub #[derive(NamedRule)] struct S;",
       .found = {{MacroKind::DeriveNamed, "pub #[derive(NamedRule)] pub #[derive(NamedRule)] struct S;", {1, 10}}}},
      // Other derives and look-alikes.
      {.file = "#[derive(Debug)] struct S; #[derive(NamedRules, NamedRule::X)] struct T; #[cfg(NamedRule)] struct U;",
       .found = {}},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace lv::expand
