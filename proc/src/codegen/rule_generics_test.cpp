/*
 * Checks the text and spans of generated generic parameter lists, the split of an output type into
 * entries, and the option counts with the argument declarations that follow from them. Most tests
 * parse a grammar around one written rule, pass parts of the parsed rule to a renderer that
 * appends to a TokenWriter, and compare the result with expected Rust text through `token_diff`.
 * Where spans matter, `materialize` first turns the writer into a TokenBuffer that can be indexed.
 * A writer can hold copied tokens as indices into the grammar's buffer, so that same buffer goes
 * along to both steps. The diff helpers yield `nullopt` on a match.
 */
#include "codegen/rule_generics.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "codegen/codegen_testing.h"
#include "host/testing.h"
#include "source/print.h"

namespace lv::codegen {
namespace {

using host::SpanId;
using host::TokenWriter;
using testing::grammar_with;
using testing::parse_for_test;
using testing::RulePieces;

// An empty expected string means that the renderer writes nothing at all, not even an empty pair
// of brackets.
struct GenericsCase {
  std::string_view generics;   // as written after the rule's name
  std::string_view type;       // after "struct R"
  std::string_view named;      // after "impl" of the NamedRule implementation
  std::string_view rule_impl;  // after "impl" of the Rule implementation
  std::string_view self_args;  // after "for R"
};

// Expected text: the brackets and commas of a printed list are alone, so a
// comma before `>` and a `<` before `#` are written with a space.
TEST(CodegenGenerics, ThreeLists) {
  // The comma before `>` is part of the expectation. In `<T, 'a>` the lifetime moves to the front
  // and `T` keeps the comma written after it, giving `<'a, T, >`. In `<T: Clone, 'a, U>` the last
  // parameter `U` had none, so the type list ends in `U>`; only the Rule list, which gains
  // `'input`, supplies one there. With no parameter after the added lifetime, as for `<'inputs>`,
  // no comma follows it.
  const GenericsCase cases[] = {
      {.generics = "", .type = "", .named = "", .rule_impl = "<'input>", .self_args = ""},
      {.generics = "<'a, T: Clone + 'a, const N: usize>",
       .type = "<'a, T: Clone + 'a, const N: usize>",
       .named = "<'a, T: Clone + 'a, const N: usize>",
       .rule_impl = "<'a, 'input, T: Clone + 'a, const N: usize, >",
       .self_args = "<'a, T, N>"},
      {.generics = "<'input, T>",
       .type = "<'input, T>",
       .named = "<'input, T>",
       .rule_impl = "<'input, T>",
       .self_args = "<'input, T>"},
      {.generics = "<'a, 'input: 'a + 'static>",
       .type = "<'a, 'input: 'a + 'static>",
       .named = "<'a, 'input: 'a + 'static>",
       .rule_impl = "<'a, 'input: 'a + 'static>",
       .self_args = "<'a, 'input>"},
      // Only a lifetime named `input` counts.
      {.generics = "<input>",
       .type = "<input>",
       .named = "<input>",
       .rule_impl = "<'input, input, >",
       .self_args = "<input>"},
      {.generics = "<const input: usize>",
       .type = "<const input: usize>",
       .named = "<const input: usize>",
       .rule_impl = "<'input, const input: usize, >",
       .self_args = "<input>"},
      {.generics = "<'inputs>",
       .type = "<'inputs>",
       .named = "<'inputs>",
       .rule_impl = "<'inputs, 'input>",
       .self_args = "<'inputs>"},
      // Lifetimes first in every list; the added one after the declared ones.
      {.generics = "<T, 'a>",
       .type = "<'a, T, >",
       .named = "<'a, T, >",
       .rule_impl = "<'a, 'input, T, >",
       .self_args = "<'a, T, >"},
      {.generics = "<T: Clone, 'a, U>",
       .type = "<'a, T: Clone, U>",
       .named = "<'a, T: Clone, U>",
       .rule_impl = "<'a, 'input, T: Clone, U, >",
       .self_args = "<'a, T, U>"},
      {.generics = "<T,>", .type = "<T, >", .named = "<T, >", .rule_impl = "<'input, T, >", .self_args = "<T, >"},
      // Defaults stay on the type only.
      {.generics = "<T = u8, const N: usize = 3>",
       .type = "<T = u8, const N: usize = 3>",
       .named = "<T, const N: usize>",
       .rule_impl = "<'input, T, const N: usize, >",
       .self_args = "<T, N>"},
      {.generics = "< #[cfg(x)] 'a: 'b, 'b, #[cfg(y)] T: ?Sized>",
       .type = "< #[cfg(x)] 'a: 'b, 'b, #[cfg(y)] T: ?Sized>",
       .named = "< #[cfg(x)] 'a: 'b, 'b, #[cfg(y)] T: ?Sized>",
       .rule_impl = "< #[cfg(x)] 'a: 'b, 'b, 'input, #[cfg(y)] T: ?Sized, >",
       .self_args = "< #[cfg(x)] 'a, 'b, #[cfg(y)] T>"},
  };
  for (const GenericsCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "generics: " << c.generics);
    auto g = parse_for_test(grammar_with("R" + std::string(c.generics) + " -> X = x;"));
    const grammar::RuleMap::Entry& rule = g->rule("R");
    // The span of the rule's name goes in because an added `'input` is located there, as the next
    // test checks.
    const RuleGenerics lists = prepare_rule_generics(g->buf(), rule.body.generics, g->buf()[rule.name.token].span);
    struct Rendering {
      std::string_view what;
      // The four renderers share this signature, which lets one loop run them on the same prepared
      // lists and shows that none needs its own preparation.
      void (*render)(TokenWriter&, const host::TokenBuffer&, const RuleGenerics&);
      std::string_view expected;
    };
    const Rendering renderings[] = {
        {"rule type", render_rule_type_generics, c.type},
        {"NamedRule impl", render_named_impl_generics, c.named},
        {"Rule impl", render_rule_impl_generics, c.rule_impl},
        {"self-type arguments", render_self_args, c.self_args},
    };
    for (const Rendering& r : renderings) {
      // A renderer appends to its writer, so a shared one would still hold the previous list.
      TokenWriter out;
      r.render(out, g->buf(), lists);
      EXPECT_EQ(host::token_diff(out, g->buf(), r.expected), std::nullopt) << r.what;
    }
  }
}

// Covers the mixed case where a declared list is extended: copied tokens must keep their source
// spans while the added ones get spans of their own. The list has to lack `'input`, or nothing
// would be added.
TEST(CodegenGenerics, AddedLifetimeAndCommaSpans) {
  auto g = parse_for_test(grammar_with("List<'a, T: Clone + 'a, const N: usize> -> X = x;"));
  const grammar::RuleMap::Entry& rule = g->rule("List");
  const SpanId name_span = g->buf()[rule.name.token].span;
  const RuleGenerics lists = prepare_rule_generics(g->buf(), rule.body.generics, name_span);
  TokenWriter out;
  render_rule_impl_generics(out, g->buf(), lists);
  const host::TokenBuffer got = source::materialize(out, g->buf());
  const std::optional<uint32_t> input = host::find_token(got, "input");
  const std::optional<uint32_t> usize = host::find_token(got, "usize");
  // Both results are dereferenced below, so a missing token must end the test here; the message
  // then shows the whole rendered list.
  ASSERT_TRUE(input && usize) << source::to_rust_text(got);
  // The input's own tokens keep their spans: the `<`, the first `'a`.
  const std::optional<uint32_t> a = host::find_token(got, "a");
  ASSERT_TRUE(a);
  // A lifetime is two tokens, the apostrophe and the name, hence `*input - 1`. The list starts
  // `<`, `'`, `a`, `,`, `'`, `input`, `,`, so `input` is at 5, its apostrophe at 4 and the
  // supplied comma at 6. In the source list the first `a` likewise lies two tokens after `<`,
  // hence `lt->v + 2`.
  EXPECT_EQ(
      host::span_diff(got, {{.token = *input - 1, .span = name_span},
                            {.token = *input, .span = name_span},
                            // the comma supplied after `'input` and the one after `usize`
                            {.token = *input + 1, .span = SpanId::call_site()},
                            {.token = *usize + 1, .span = SpanId::call_site()},
                            {.token = 0, .span = g->buf()[*rule.body.generics.lt].span},
                            {.token = *a, .span = g->buf()[host::TokenIndex{rule.body.generics.lt->v + 2}].span}}),
      std::nullopt);
}

// With no declared generics there are no source brackets to copy, so the renderer makes the whole
// list `<'input>`: token 0 is `<`, 1 and 2 are the lifetime at the rule's name, and 3 is `>`.
TEST(CodegenGenerics, BracketsOfAnAddedListAreCallSite) {
  auto g = parse_for_test(grammar_with("Digit -> char = x;"));
  const grammar::RuleMap::Entry& rule = g->rule("Digit");
  const SpanId name_span = g->buf()[rule.name.token].span;
  TokenWriter out;
  render_rule_impl_generics(out, g->buf(), prepare_rule_generics(g->buf(), rule.body.generics, name_span));
  const host::TokenBuffer got = source::materialize(out, g->buf());
  EXPECT_EQ(host::span_diff(got, {{.token = 0, .span = SpanId::call_site()},
                                  {.token = 1, .span = name_span},
                                  {.token = 2, .span = name_span},
                                  {.token = 3, .span = SpanId::call_site()}}),
            std::nullopt);
}

// The answer depends on a lifetime parameter named exactly `input`, wherever it stands in the list
// and whatever bounds it has. A type or const parameter of that name does not count, and neither
// does a longer name such as `'inputs`.
TEST(CodegenGenerics, DeclaresInputLifetime) {
  const struct {
    std::string_view generics;
    bool declares;
  } cases[] = {
      {"", false},        {"<'input>", true},           {"<'a, 'input: 'a>", true}, {"<T, 'input>", true},
      {"<input>", false}, {"<const input: u8>", false}, {"<'inputs>", false},       {"<'a, 'b>", false},
  };
  for (const auto& c : cases) {
    auto g = parse_for_test(grammar_with("R" + std::string(c.generics) + " -> X = x;"));
    EXPECT_EQ(declares_input_lifetime(g->buf(), g->rule("R").body.generics), c.declares) << c.generics;
  }
}

// Only a tuple type is split, and only at its top-level commas. `(A,)` is a tuple of one and loses
// its parentheses, while `(u8)` is a parenthesised type and keeps them. `()` gives one entry,
// itself, rather than none. Commas inside nested groups, as in `Vec<(A, B)>`, do not separate
// entries.
TEST(CodegenOutputTypes, Positions) {
  const struct {
    std::string_view ty;
    std::vector<std::string_view> entries;
  } cases[] = {
      {"(A, B)", {"A", "B"}},
      {"(A,)", {"A"}},
      {"()", {"()"}},
      {"(u8)", {"(u8)"}},
      {"A", {"A"}},
      // (a space before the first comma: a copied `>` keeps its jointness)
      {"(Vec<(A, B)> , &'a str, [u8; 3])", {"Vec<(A, B)>", "&'a str", "[u8; 3]"}},
      {"Vec<(A, B)>", {"Vec<(A, B)>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "output type: " << c.ty);
    auto g = parse_for_test(grammar_with("R -> " + std::string(c.ty) + " = x;"));
    const OutputTypes out = output_type_list(g->rule("R").body.ty);
    // The loop indexes `c.entries` by the position in `out.entries`, so unequal lengths must stop
    // the test before it.
    ASSERT_EQ(out.entries.size(), c.entries.size());
    for (size_t i = 0; i < out.entries.size(); ++i) {
      TokenWriter w;
      // An entry is a range of tokens in the grammar's buffer, not text, so it is copied into a
      // writer before comparison.
      w.copy_range(g->buf(), out.entries[i]);
      EXPECT_EQ(host::token_diff(w, g->buf(), c.entries[i]), std::nullopt) << "entry " << i;
    }
  }
}

TEST(CodegenOutputTypes, PlaceholderIsCallSiteUnderscore) {
  TokenWriter out;
  render_placeholder_type(out);
  // The placeholder is written fresh, with no token copied from a grammar, so an empty buffer
  // serves as the input.
  const host::TokenBuffer empty;
  EXPECT_EQ(host::token_diff(out, empty, "_"), std::nullopt);
  EXPECT_EQ(host::uniform_span_diff(source::materialize(out, empty), 0, 1, SpanId::call_site()), std::nullopt);
}

// `min` and `max` are the smallest and largest number of counted options in one alternative.
// Alternatives are separated by `:` and options by `,`; an option marked with `_` is not counted.
struct CountsCase {
  std::string_view body;
  size_t min;
  size_t max;
  std::string_view statement;
  std::string_view declarations;
};

TEST(CodegenOptionCounts, CountsStatementAndOptionalDeclarations) {
  // For `a : b, c, d : _ e, f` the alternatives count 1, 3 and 1, so min is 1 and max is 3.
  // Arguments from index min up to but excluding max are declared as `None` beforehand, here
  // `arg_1` and `arg_2`. When min equals max nothing is declared, even if both are 0.
  const CountsCase cases[] = {
      {.body = "a",
       .min = 1,
       .max = 1,
       .statement = R"(let _ = ("min_options: ", 1usize, "max_options:", 1usize);)",
       .declarations = ""},
      {.body = "a, _ b, c",
       .min = 2,
       .max = 2,
       .statement = R"(let _ = ("min_options: ", 2usize, "max_options:", 2usize);)",
       .declarations = ""},
      {.body = "a : b, c, d : _ e, f",
       .min = 1,
       .max = 3,
       .statement = R"(let _ = ("min_options: ", 1usize, "max_options:", 3usize);)",
       .declarations = "let r#arg_1 = #None; let r#arg_2 = #None;"},
      {.body = "a, b : c",
       .min = 1,
       .max = 2,
       .statement = R"(let _ = ("min_options: ", 1usize, "max_options:", 2usize);)",
       .declarations = "let r#arg_1 = #None;"},
      {.body = "a : _ x",
       .min = 0,
       .max = 1,
       .statement = R"(let _ = ("min_options: ", 0usize, "max_options:", 1usize);)",
       .declarations = "let r#arg_0 = #None;"},
      {.body = "_ a, _ b : _ c",
       .min = 0,
       .max = 0,
       .statement = R"(let _ = ("min_options: ", 0usize, "max_options:", 0usize);)",
       .declarations = ""},
      {.body = "a, b : _ c : d",
       .min = 0,
       .max = 2,
       .statement = R"(let _ = ("min_options: ", 0usize, "max_options:", 2usize);)",
       .declarations = "let r#arg_0 = #None; let r#arg_1 = #None;"},
  };
  for (const CountsCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "body: " << c.body);
    auto g = parse_for_test(grammar_with("R -> X = " + std::string(c.body) + ";"));
    RulePieces rule(*g, "R");
    EXPECT_EQ(rule.counts.min, c.min);
    EXPECT_EQ(rule.counts.max, c.max);
    // There is one argument identifier per option of the longest alternative, so the indices up to
    // max used by the declarations exist.
    ASSERT_EQ(rule.args.size(), c.max);

    TokenWriter statement;
    render_counts_statement(statement, rule.counts);
    EXPECT_EQ(host::token_diff(statement, g->buf(), c.statement), std::nullopt);
    const host::TokenBuffer got = source::materialize(statement, g->buf());
    // Unlike the declarations below, the counts statement takes no rule span: its tokens are at
    // the call site throughout.
    EXPECT_EQ(host::uniform_span_diff(got, 0, got.size(), SpanId::call_site()), std::nullopt);

    // The runtime path `::lor_vex` before `__None` takes the span it is given,
    // every other token the rule's.
    TokenWriter declarations;
    // Code generation passes its prelude span here. A literal id lets the expectation below name
    // the path's tokens apart from the others.
    const SpanId path_span{3};
    render_optional_declarations(declarations, rule.args, rule.counts.min, rule.body.span, rule.path, path_span);
    EXPECT_EQ(host::token_diff(declarations, g->buf(), testing::prelude_paths(std::string(c.declarations))),
              std::nullopt);
    const host::TokenBuffer decl = source::materialize(declarations, g->buf());
    // Starts with the rule's span for each token, then overrides the three tokens of every
    // `::lor_vex`. With no declarations both loops run zero times.
    std::vector<SpanId> want(decl.size(), rule.body.span);
    for (uint32_t i = 0; i < decl.size(); ++i) {
      if (source::token_text(decl, host::TokenIndex{i}) != "lor_vex") continue;
      // The leading `::` is two tokens, so the name needs two before it; the check also keeps the
      // unsigned `i - 2` from wrapping. In `let r#arg_1 = ::lor_vex::__None;` the name is token 5,
      // so tokens 3 to 5 take the path's span, while the second `::` and `__None` keep the rule's.
      ASSERT_GE(i, 2u);
      want[i - 2] = want[i - 1] = want[i] = path_span;
    }
    for (uint32_t i = 0; i < decl.size(); ++i) {
      EXPECT_EQ(decl[host::TokenIndex{i}].span, want[i])
          << "token " << i << ": " << source::token_text(decl, host::TokenIndex{i});
    }
  }
}

// Twelve identifiers take the numbering past one digit, so `r#arg_10` must follow `r#arg_9`. Each
// raw identifier is a single token, which is why the span check covers exactly 12.
TEST(CodegenOptionCounts, ArgumentIdentifiersAreRawWithTheRuleSpan) {
  const std::vector<ArgIdent> args = make_arg_idents(12, SpanId{7});
  ASSERT_EQ(args.size(), 12u);
  TokenWriter out;
  for (const ArgIdent& a : args) render_arg_ident(out, a);
  const host::TokenBuffer empty;
  EXPECT_EQ(host::token_diff(out, empty,
                             "r#arg_0 r#arg_1 r#arg_2 r#arg_3 r#arg_4 r#arg_5 r#arg_6 r#arg_7 r#arg_8 r#arg_9 "
                             "r#arg_10 r#arg_11"),
            std::nullopt);
  EXPECT_EQ(host::uniform_span_diff(source::materialize(out, empty), 0, 12, SpanId{7}), std::nullopt);
}

}  // namespace
}  // namespace lv::codegen
