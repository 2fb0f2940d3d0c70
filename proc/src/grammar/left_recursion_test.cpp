#include "grammar/left_recursion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/grammar_testing.h"
#include "host/diagnostic.h"
#include "host/outcome.h"
#include "host/testing.h"
#include "syntax/parse_testing.h"

namespace lv::grammar {
namespace {

using syntax::testing::position;
using testing::parse_rules_for_test;
using testing::ParsedGrammar;

// A reported cycle as "message @ line:col" of the element that closes it.
std::string described(const ParsedGrammar& p, const LeftRecursion& cycle) {
  const host::SpanId at = p.lexed.tokens[cycle.element->expr.range.begin].span;
  return left_recursion_message(p.lexed.tokens, p.grammar.rules, cycle) + " @ " + position(p.lexed.map, at);
}

struct Case {
  std::string_view rules;
  std::vector<std::string_view> cycles;
};

TEST(LeftRecursion, CertainCyclesAreFound) {
  const Case cases[] = {
      // Direct, silent or not; the alternative need not be the first.
      {.rules = "R -> () = _ R, _ 'a' : _ 'b';", .cycles = {"left recursion: R -> R @ 2:13"}},
      {.rules = "R -> char = 'a' : R, 'b';", .cycles = {"left recursion: R -> R @ 2:19"}},
      // Through other rules: named from the rule the walk starts at, found at
      // the element that leads back to it.
      {.rules = "A -> () = _ B, _ 'x';\nB -> () = _ 'y' : _ A, _ 'z';",
       .cycles = {"left recursion: A -> B -> A @ 3:21"}},
      {.rules = "C -> () = _ A;\nA -> () = _ B;\nB -> () = _ C;",
       .cycles = {"left recursion: C -> A -> B -> C @ 4:13"}},
      // A walk that starts outside the cycle names the cycle alone.
      {.rules = "Top -> () = _ A;\nA -> () = _ B;\nB -> () = _ A;", .cycles = {"left recursion: A -> B -> A @ 4:13"}},
      // Every element that closes a cycle is reported, in the walk's order.
      {.rules = "R -> () = _ R : _ S;\nS -> () = _ R;",
       .cycles = {"left recursion: R -> R @ 2:13", "left recursion: R -> S -> R @ 3:13"}},
      {.rules = "A -> () = _ A;\nB -> () = _ B;",
       .cycles = {"left recursion: A -> A @ 2:13", "left recursion: B -> B @ 3:13"}},
      // The other forms of a reference whose instance cannot differ.
      {.rules = "R -> () = _ R {} : _ 'a';", .cycles = {"left recursion: R -> R @ 2:13"}},
      {.rules = "R -> () = _ R::<> : _ 'a';", .cycles = {"left recursion: R -> R @ 2:13"}},
      {.rules = "L<T> -> () = _ L::<T> : _ 'a';", .cycles = {"left recursion: L -> L @ 2:16"}},
      {.rules = "L<'a, T: Clone, const N: usize> -> () = _ L::<'a, T, N,>;",
       .cycles = {"left recursion: L -> L @ 2:43"}},
      {.rules = "L<T> -> () = _ L::<T> {};", .cycles = {"left recursion: L -> L @ 2:16"}},
      // A rule with fields that names itself with the values of its own fields,
      // in any order.
      {.rules = "L { n: u8 } -> () = _ L { n: self.n }, _ 'a' : _ 'b';", .cycles = {"left recursion: L -> L @ 2:23"}},
      {.rules = "L { a: u8, b: char } -> () = _ 'x' : _ L { b: self.b, a: self.a, };",
       .cycles = {"left recursion: L -> L @ 2:40"}},
      {.rules = "L<T: Copy> { t: T } -> () = _ L::<T> { t: self.t };", .cycles = {"left recursion: L -> L @ 2:31"}},
      // A rule with fields on the way into a cycle.
      {.rules = "A { n: u8 } -> () = _ B;\nB -> () = _ C;\nC -> () = _ B;",
       .cycles = {"left recursion: B -> C -> B @ 4:13"}},
      // A raw identifier names the same rule as the plain one; names print as
      // written.
      {.rules = "r#type -> () = _ r#type;", .cycles = {"left recursion: r#type -> r#type @ 2:18"}},
      {.rules = "Expr -> () = _ r#Expr;", .cycles = {"left recursion: Expr -> Expr @ 2:16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rules:\n" << c.rules);
    auto p = parse_rules_for_test(c.rules);
    std::vector<std::string> got;
    for (const LeftRecursion& cycle : find_left_recursion(p->lexed.tokens, p->grammar.rules)) {
      ASSERT_GE(cycle.rules.size(), 2u);
      EXPECT_EQ(cycle.rules.front(), cycle.rules.back());
      got.push_back(described(*p, cycle));
    }
    EXPECT_EQ(got, std::vector<std::string>(c.cycles.begin(), c.cycles.end()));
  }
}

// What may end, or may not be a reference to the rule, is not refused.
TEST(LeftRecursion, WhatMayEndIsNotRefused) {
  const std::string_view grammars[] = {
      // The rule comes after the first element, or inside another expression.
      "R -> () = 'a', _ R : _ 'b';",
      "R -> () = _ lor_vex::opt('a'), _ R : _ 'b';",
      "R -> () = _ (R), _ 'a' : _ 'b';",
      "R -> () = _ R.clone(), _ 'a' : _ 'b';",
      "R -> () = _ &R, _ 'a' : _ 'b';",
      "R -> () = _ R::default(), _ 'a' : _ 'b';",
      "R -> () = _ lor_vex::many0(R);",
      // Field values or generic arguments that may differ: the recursion can end.
      "Exactly { n: usize } -> () = _ { if self.n == 0 { \"\" } else { \"\\u{1}\" } }"
      " : _ Exactly { n: self.n - 1 }, _ 'a';",
      "Fixed<const N: usize> -> () = _ Fixed::<2> : _ 'a';",
      "L<T> -> () = _ L::<Vec<T>> : _ 'a';",
      // Field values that are not all its own, or another rule's.
      "L { n: u8 } -> () = _ L { n: self.n + 1 } : _ 'a';",
      "L { a: u8, b: u8 } -> () = _ L { a: self.b, b: self.a } : _ 'a';",
      "L { a: u8, b: u8 } -> () = _ L { a: self.a, ..*self } : _ 'a';",
      "L { n: u8 } -> () = _ M { n: self.n } : _ 'a';\nM { n: u8 } -> () = _ 'm';",
      "L<T, U> -> () = _ L::<U, T> : _ 'a';",
      "L<T> -> () = _ L : _ 'a';",
      "A -> () = _ B::<u8>;\nB<T> -> () = _ A;",
      // Certain, but not taken for so: the arguments of a generic rule are not
      // compared with what its first elements depend on.
      "A<T> -> () = _ B;\nB -> () = _ A::<u8>;",
      // A name that a generic parameter or a local of the generated code takes.
      "R<const S: usize> -> () = _ S;\nS -> () = _ R::<1>;",
      "input -> () = _ input : _ 'a';",
      "arg_1 -> () = _ arg_1 : _ 'a';",
      // A rule with fields is no value; its struct literal may change them.
      "R { n: u8 } -> () = _ R { n: 1 } : _ 'a';",
      // No cycle.
      "A -> () = _ B;\nB -> () = _ C;\nC -> () = 'c';",
      "A -> () = _ B : _ C;\nB -> () = _ C;\nC -> () = 'c';",
      // Names of nothing in the grammar.
      "R -> () = _ Q, _ R;",
  };
  for (std::string_view rules : grammars) {
    SCOPED_TRACE(::testing::Message() << "rules:\n" << rules);
    auto p = parse_rules_for_test(rules);
    EXPECT_TRUE(find_left_recursion(p->lexed.tokens, p->grammar.rules).empty());
  }
}

// The check reports one diagnostic per cycle, at the element's whole span, and
// ends the invocation; without a cycle it returns.
TEST(LeftRecursion, CheckReportsEachCycleAndAborts) {
  auto p = parse_rules_for_test("R -> () = _ R::<> : _ S;\nS -> () = _ R, _ 'a';\nT -> () = _ S;");
  const host::Outcome o = host::run_reporting([&](host::TokenWriter& out) {
    check_left_recursion(p->lexed.tokens, p->grammar.rules, p->spans);
    out.ident("unreached", host::SpanId::call_site());
  });
  ASSERT_EQ(o.kind, host::Outcome::Kind::Diagnostics);
  ASSERT_EQ(o.diagnostics.size(), 2u);
  EXPECT_EQ(o.diagnostics[0].message, "left recursion: R -> R");
  EXPECT_EQ(o.diagnostics[1].message, "left recursion: R -> S -> R");
  // `R::<>`: its first token joined to its last.
  const host::SpanId first = o.diagnostics[0].span;
  ASSERT_TRUE(p->spans.is_derived(first));
  EXPECT_EQ(position(p->lexed.map, p->spans.derived(first).first), "2:13");
  EXPECT_EQ(position(p->lexed.map, p->spans.derived(first).last), "2:17");
  EXPECT_EQ(position(p->lexed.map, o.diagnostics[1].span), "3:13");
  EXPECT_TRUE(o.diagnostics[1].notes.empty());

  auto fine = parse_rules_for_test("R -> () = 'a', _ R : _ 'b';");
  const host::Outcome ok = host::run_reporting(
      [&](host::TokenWriter&) { check_left_recursion(fine->lexed.tokens, fine->grammar.rules, fine->spans); });
  EXPECT_EQ(ok.kind, host::Outcome::Kind::Tokens);
}

}  // namespace
}  // namespace lv::grammar
