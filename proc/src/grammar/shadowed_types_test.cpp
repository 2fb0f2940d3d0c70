#include "grammar/shadowed_types.h"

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

// Every identifier found, as "name @ line:col".
std::vector<std::string> found_in(std::string_view rules) {
  auto p = parse_rules_for_test(rules);
  std::vector<std::string> got;
  for (const ShadowedType& f : find_shadowed_types(p->lexed.tokens, p->grammar.rules)) {
    const host::TokenIndex i = f.ident;
    got.push_back(std::string(p->lexed.tokens.text(i)) + " @ " + position(p->lexed.map, p->lexed.tokens[i].span));
  }
  return got;
}

struct ShadowCase {
  std::string_view rules;
  std::vector<std::string> found;
};

TEST(ShadowedTypes, BareRuleNamesInTypesAreFound) {
  const ShadowCase cases[] = {
      // The output type, alone or inside another type.
      {.rules = "Expr -> Expr from(Expr::Num) = 'a';", .found = {"Expr @ 2:9"}},
      {.rules = "Expr -> Vec<Expr> = 'a';", .found = {"Expr @ 2:13"}},
      {.rules = "Expr -> (Box<Expr>, &'static [Expr; 2]) = 'a';", .found = {"Expr @ 2:14", "Expr @ 2:31"}},
      {.rules = "A -> u8 = 'a';\nB -> Option<A> = A;", .found = {"A @ 3:13"}},
      {.rules = "Expr -> fn(Expr) -> Expr = 'a';", .found = {"Expr @ 2:12", "Expr @ 2:21"}},
      {.rules = "Expr -> <Expr as Tr>::Out = 'a';", .found = {"Expr @ 2:10"}},
      // A mapping closure's parameter types and return type.
      {.rules = "Num -> u8 = 'a';\nNeg -> u8 from(|_, e: Num| e) = '-', Num;", .found = {"Num @ 3:23"}},
      {.rules = "Num -> u8 = 'a';\nN -> u8 try_from(move |n: &Num| -> Result<Num, ()> { Ok(*n) }) = Num;",
       .found = {"Num @ 3:28", "Num @ 3:43"}},
      {.rules = "Num -> u8 = 'a';\nP -> u8 from(|(a, b): (Num, Num)| a) = Num, Num;",
       .found = {"Num @ 3:24", "Num @ 3:29"}},
      // A raw identifier names the same rule as the plain one.
      {.rules = "r#type -> u8 = 'a';\nT -> r#type = 'b';", .found = {"type @ 3:6"}},
      {.rules = "Expr -> r#Expr = 'a';", .found = {"Expr @ 2:9"}},
      // Rule by rule, in definition order.
      {.rules = "A -> B = 'a';\nB -> A = 'b';", .found = {"B @ 2:6", "A @ 3:6"}},
  };
  for (const ShadowCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rules:\n" << c.rules);
    EXPECT_EQ(found_in(c.rules), c.found);
  }
}

// What says which type it means, or is no reference to a rule's type, is left
// alone.
TEST(ShadowedTypes, OtherNamesAreLeftAlone) {
  const std::string_view grammars[] = {
      // Paths of more than one segment.
      "Expr -> super::Expr = 'a';",
      "Expr -> self::Expr = 'a';",
      "Expr -> crate::ast::Expr = 'a';",
      "Expr -> ::ast::Expr = 'a';",
      "Expr -> Expr::Output = 'a';",
      // Names of nothing in the grammar, keywords, lifetimes.
      "Expr -> ExprNode = 'a';",
      "R -> &'static str = 'a';\nr#static -> () = 'b';",
      "R -> Box<dyn Fn() + 'a> = 'a';\na -> () = 'b';",
      "r#dyn -> u8 = 'a';\nR -> Box<dyn Fn()> from(|f: Box<dyn Fn()>| f) = 'b';",
      // Associated items, a bare fn type's parameter names, macros, array
      // lengths and const arguments.
      "Item -> u8 = 'a';\nR -> Box<dyn Iterator<Item = u8>> = 'b';",
      "Item -> u8 = 'a';\nR -> impl Iterator<Item: Clone> = 'b';",
      "Item -> u8 = 'a';\nR -> fn(Item: u8) = 'b';",
      "ty -> u8 = 'a';\nR -> ty!(ty) = 'b';",
      "N -> u8 = 'a';\nR -> [u8; N] = 'b';",
      "N -> u8 = 'a';\nR -> Arr<{ N }> = 'b';",
      // A generic parameter of the rule that hides the rule.
      "T -> u8 = 'a';\nL<T> -> Vec<T> from(|v: Vec<T>| v) = 'b';",
      "N -> u8 = 'a';\nA<const N: usize> -> [u8; 2] from(|x: Fixed<N>| x.0) = 'b';",
      // Mappings that are no closures, closures without types, and patterns.
      "Num -> u8 = 'a';\nR -> u8 from(Num::value) = Num;",
      "Num -> u8 = 'a';\nR -> u8 from(|n| n) = Num;",
      "Num -> u8 = 'a';\nR -> u8 from(|Num(n): Wrap| n) = Num;",
      "Num -> u8 = 'a';\nR -> u8 from(|| 0) = 'b';",
  };
  for (std::string_view rules : grammars) {
    SCOPED_TRACE(::testing::Message() << "rules:\n" << rules);
    EXPECT_EQ(found_in(rules), std::vector<std::string>{});
  }
}

// One diagnostic per identifier, at it, with the way to name the other type;
// then the invocation ends. Without any, the check returns.
TEST(ShadowedTypes, CheckReportsEachAndAborts) {
  auto p = parse_rules_for_test("pub Expr -> Expr from(|n: i64| Expr::Num(n)) = 'a';\nNeg -> Vec<r#Expr> = 'b';");
  const host::Outcome o = host::run_reporting([&](host::TokenWriter& out) {
    check_shadowed_types(p->lexed.tokens, p->grammar.rules);
    out.ident("unreached", host::SpanId::call_site());
  });
  ASSERT_EQ(o.kind, host::Outcome::Kind::Diagnostics);
  ASSERT_EQ(o.diagnostics.size(), 2u);
  EXPECT_EQ(o.diagnostics[0].message,
            "`Expr` here is this grammar's rule `Expr`, whose type hides any other `Expr` inside the grammar: write "
            "`super::Expr` for a type of the enclosing module, or rename the rule (`self::Expr` is the rule's type)");
  EXPECT_EQ(position(p->lexed.map, o.diagnostics[0].span), "2:13");
  EXPECT_NE(o.diagnostics[1].message.find("`super::r#Expr`"), std::string::npos);
  EXPECT_EQ(position(p->lexed.map, o.diagnostics[1].span), "3:12");
  EXPECT_TRUE(o.diagnostics[1].notes.empty());

  auto fine = parse_rules_for_test("Expr -> super::Expr from(|n: i64| super::Expr::Num(n)) = 'a';");
  const host::Outcome ok =
      host::run_reporting([&](host::TokenWriter&) { check_shadowed_types(fine->lexed.tokens, fine->grammar.rules); });
  EXPECT_EQ(ok.kind, host::Outcome::Kind::Tokens);
}

}  // namespace
}  // namespace lv::grammar
