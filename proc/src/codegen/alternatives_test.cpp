/*
 * Tests the Rust code generated for a rule's alternatives, first as token text and then as the
 * span carried by chosen tokens. The text tests parse a grammar around one rule, take the rule's
 * pieces and context from it, render into a `TokenWriter` and compare with expected text, where
 * `std::nullopt` means no difference. The span tests turn the written output into a token buffer,
 * find tokens by their text and compare their spans with those of the input or of derived spans.
 * The context only refers to the parsed grammar and the rule's pieces, so both have to stay alive
 * while rendering.
 */
#include "codegen/alternatives.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "codegen/codegen_testing.h"
#include "host/testing.h"
#include "source/print.h"

namespace lv::codegen {
namespace {

using host::SpanId;
using host::TokenWriter;
using testing::expand_calls;
using testing::grammar_with;
using testing::kCall;
using testing::kLeave;
using testing::kReturn;
using testing::parse_for_test;
using testing::replace_all;
using testing::RulePieces;

// Renders the same alternative, `x, _ y`, once in each position. The position is the caller's
// argument and is not worked out from the path, so a path that has another after it can still be
// rendered as the last one.
TEST(CodegenAlternatives, BlockOfTheWorkedExample) {
  auto g = parse_for_test(grammar_with("R -> X = x, _ y : z;"));
  RulePieces rule(*g, "R");
  // A silent element adds no option: `x, _ y` counts 1 and `z` counts 1, so minimum and maximum
  // are both 1. That is why `arg_0` is bound with the plain type `X` and no `Some` appears in the
  // expected text.
  ASSERT_EQ(rule.counts.min, 1u);
  ASSERT_EQ(rule.counts.max, 1u);
  const AlternativeContext ctx = rule.context();
  const grammar::RulePath& path = rule.body.group.paths[0];

  // Written out in full once: every name of the language's prelude through the
  // runtime library.
  TokenWriter not_last;
  // As a non-last alternative, both places that can fail (the match on `x` and the `if let` on
  // `y`) restore `__before` and break out of `'b`, so control goes on to whatever follows the
  // block.
  render_alternative(not_last, ctx, path, AlternativePosition::NotLast);
  EXPECT_EQ(host::token_diff(not_last, g->buf(),
                             "'b: { let rule = { x }; match ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, "
                             "index) { ::lor_vex::__Ok(first) => { let arg_0: X = first; let rule = { y }; "
                             "if let ::lor_vex::__Err(err) = ::lor_vex::Rule::<'input, str>::parse_at(&rule, "
                             "input, index) { { (*input, *index) = __before; break 'b; } }; return "
                             "::lor_vex::__Ok((r#arg_0)); } ::lor_vex::__Err(err) => { { "
                             "(*input, *index) = __before; break 'b; } } } }"),
            std::nullopt);

  TokenWriter last;
  // Only the two failure statements differ from the text above: with no alternative left to try,
  // they return a `ParseError` instead of breaking. The position is restored before the error is
  // built, so `*index` in it is the index at which the rule started.
  render_alternative(last, ctx, path, AlternativePosition::Last);
  EXPECT_EQ(host::token_diff(last, g->buf(),
                             "'b: { let rule = { x }; match ::lor_vex::Rule::<'input, str>::parse_at(&rule, input, "
                             "index) { ::lor_vex::__Ok(first) => { let arg_0: X = first; let rule = { y }; "
                             "if let ::lor_vex::__Err(err) = ::lor_vex::Rule::<'input, str>::parse_at(&rule, "
                             "input, index) { { (*input, *index) = __before; return ::lor_vex::__Err("
                             "::lor_vex::ParseError::new(::lor_vex::__Some(::lor_vex::Box::new(err)), "
                             "rule.name().or(self.name()), *index)) } }; return ::lor_vex::__Ok((r#arg_0)); "
                             "} ::lor_vex::__Err(err) => { { (*input, *index) = __before; return "
                             "::lor_vex::__Err(::lor_vex::ParseError::new(::lor_vex::__Some("
                             "::lor_vex::Box::new(err)), rule.name().or(self.name()), *index)) } } } }"),
            std::nullopt);
}

// A rule and the code expected for it, shared by two tables. In the expected text `#Ok`, `#Err`
// and `#Some` are short for the runtime library's names, so `#Ok(first)` means
// `::lor_vex::__Ok(first)`.
struct RuleCase {
  std::string_view rule;
  std::string_view expected;  // with #call, #leave and #return expanded
};

TEST(CodegenAlternatives, EveryAlternativeInOrder) {
  // The first element is bound as `arg_0` and later ones as `r#arg_0`, `r#arg_1`; Rust takes
  // `arg_0` and `r#arg_0` as the same name, so the results may use the raw form throughout.
  // Numbers count non-silent elements only: in `_ s, a` it is `a` that becomes argument 0. In `a,
  // b : c` the second block returns `r#arg_1` without binding it, so that name has to be bound
  // outside the block.
  const RuleCase cases[] = {
      // One alternative is the last one: no `break 'b` anywhere.
      {.rule = "R -> A = a;",
       .expected = "'b: { let rule = { a }; match #call { #Ok(first) => { let arg_0: A = first; "
                   "return #Ok((r#arg_0)); } #Err(err) => { #return } } }"},
      // Three alternatives: two leave their block, the third returns; the result
      // expressions are the same.
      {.rule = "R -> A = a : b : c;",
       .expected = "'b: { let rule = { a }; match #call { #Ok(first) => { let arg_0: A = first; "
                   "return #Ok((r#arg_0)); } #Err(err) => { #leave } } } "
                   "'b: { let rule = { b }; match #call { #Ok(first) => { let arg_0: A = first; "
                   "return #Ok((r#arg_0)); } #Err(err) => { #leave } } } "
                   "'b: { let rule = { c }; match #call { #Ok(first) => { let arg_0: A = first; "
                   "return #Ok((r#arg_0)); } #Err(err) => { #return } } }"},
      // A silent first element: `first` is bound by the arm and used nowhere.
      {.rule = "R -> A = _ s, a;",
       .expected = "'b: { let rule = { s }; match #call { #Ok(first) => { let rule = { a }; "
                   "let r#arg_0: A = match #call { #Ok(val) => val, #Err(err) => #return }; "
                   "return #Ok((r#arg_0)); } #Err(err) => { #return } } }"},
      // All silent: the result is the unit value.
      {.rule = "R -> () = _ s, _ t;",
       .expected = "'b: { let rule = { s }; match #call { #Ok(first) => { let rule = { t }; "
                   "if let #Err(err) = #call { #return }; return #Ok(()); } #Err(err) => { #return } } }"},
      // Alternatives of different lengths: every result names every argument.
      {.rule = "R -> (A, Option<B>) = a, b : c;",
       .expected = "'b: { let rule = { a }; match #call { #Ok(first) => { let arg_0: A = first; "
                   "let rule = { b }; let r#arg_1 = match #call { #Ok(val) => #Some(val), #Err(err) => #leave }; "
                   "return #Ok((r#arg_0, r#arg_1)); } #Err(err) => { #leave } } } "
                   "'b: { let rule = { c }; match #call { #Ok(first) => { let arg_0: A = first; "
                   "return #Ok((r#arg_0, r#arg_1)); } #Err(err) => { #return } } }"},
  };
  for (const RuleCase& c : cases) {
    // Names the rule in a failure message, since the cases share one assertion.
    SCOPED_TRACE(::testing::Message() << "rule: " << c.rule);
    auto g = parse_for_test(grammar_with(c.rule));
    RulePieces rule(*g, "R");
    TokenWriter out;
    // All blocks go into one writer, so the comparison also fixes their order and that nothing is
    // written between them.
    render_alternatives(out, rule.context(), rule.body.group);
    EXPECT_EQ(host::token_diff(out, g->buf(), expand_calls(c.expected)), std::nullopt);
  }
}

// The result depends on the rule's arguments and mapping, not on one alternative, so no path is
// passed. In `a, b, c : a` the maximum is 3 and three arguments are named, though the second
// alternative has one element. `a, _ b, c` gives arguments 0 and 1. The parentheses around the
// mapping matter for closures: in `(|x| T(x))(r#arg_0)` they keep the argument list from becoming
// part of the closure's body.
TEST(CodegenAlternatives, ResultExpressionForms) {
  const RuleCase cases[] = {
      {.rule = "R -> () = _ a;", .expected = "#Ok(())"},
      {.rule = "R -> A = a;", .expected = "#Ok((r#arg_0))"},
      {.rule = "R -> (A, B) = a, b;", .expected = "#Ok((r#arg_0, r#arg_1))"},
      {.rule = "R -> (A, Option<B>, Option<C>) = a, b, c : a;", .expected = "#Ok((r#arg_0, r#arg_1, r#arg_2))"},
      {.rule = "R -> T from(make) = a, b;", .expected = "#Ok((make)(r#arg_0, r#arg_1))"},
      {.rule = "R -> T from(|x| T(x)) = a;", .expected = "#Ok((|x| T(x))(r#arg_0))"},
      {.rule = "R -> T from(T::default) = _ a;", .expected = "#Ok((T::default)())"},
      {.rule = "R -> T try_from(T::try_from) = a;",
       .expected = "(T::try_from)(r#arg_0).map_err(|err| { (*input, *index) = __before; "
                   "::lor_vex::ParseError::new(#Some(::lor_vex::Box::new(err)), rule.name(), *index) })"},
      {.rule = "R -> T try_from(conv) = a, _ b, c;",
       .expected = "(conv)(r#arg_0, r#arg_1).map_err(|err| { (*input, *index) = __before; "
                   "::lor_vex::ParseError::new(#Some(::lor_vex::Box::new(err)), rule.name(), *index) })"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rule: " << c.rule);
    auto g = parse_for_test(grammar_with(c.rule));
    RulePieces rule(*g, "R");
    TokenWriter out;
    render_result_expression(out, rule.context());
    // Only the prelude names need expanding here, as these texts hold no `#call`, `#leave` or
    // `#return`.
    EXPECT_EQ(host::token_diff(out, g->buf(), testing::prelude_paths(std::string(c.expected))), std::nullopt);
  }
}

// The result expression's own tokens carry the rule's span; the runtime paths
// resolve at the call site, located at the rule; the mapping expression keeps
// its own span.
TEST(CodegenAlternatives, ResultExpressionSpans) {
  auto g = parse_for_test(grammar_with("pub R -> T try_from(conv) = a, b;"));
  RulePieces rule(*g, "R");
  TokenWriter out;
  render_result_expression(out, rule.context());
  // Spans are read from a token buffer, so the written output is first turned into one, together
  // with the input buffer that its fragments point into.
  const host::TokenBuffer got = source::materialize(out, g->buf());
  const SpanId rule_span = rule.body.span;
  const SpanId conv_span = g->buf()[rule.body.map_func.expr.range.begin].span;
  // Index of the `nth` token with this text, counted from 0. It uses EXPECT because ASSERT cannot
  // be used in a function that returns a value; after a miss it yields 0, so later checks on that
  // token may fail as well.
  const auto at = [&](std::string_view text, uint32_t nth = 0) {
    std::optional<uint32_t> i = host::find_token(got, text, nth);
    EXPECT_TRUE(i) << text;
    return i.value_or(0);
  };
  // The first `lor_vex` is the path of `ParseError`, the second that of `__Some`, the third that
  // of `Box`. The list below expects the second to carry the same span id as the first.
  const SpanId path_span = got[host::TokenIndex{at("lor_vex")}].span;
  ASSERT_TRUE(g->spans.is_derived(path_span));
  EXPECT_EQ(g->spans.derived(path_span).kind, host::Derivation::Located);
  // In a located span `first` says where names resolve and `last` where the token stands; swapping
  // them would make the runtime path resolve in the rule's context.
  EXPECT_EQ(g->spans.derived(path_span).first, SpanId::call_site());
  EXPECT_EQ(g->spans.derived(path_span).last, rule_span);
  // `err` is looked up with 1 because its first occurrence is the closure's parameter; the second
  // is the value passed to `Box::new`.
  EXPECT_EQ(host::span_diff(got, {{.token = 0, .span = rule_span},  // the `(` around the mapping
                                  {.token = at("conv"), .span = conv_span},
                                  {.token = at("r#arg_0"), .span = rule_span},
                                  {.token = at(","), .span = rule_span},
                                  {.token = at("r#arg_1"), .span = rule_span},
                                  {.token = at("map_err"), .span = rule_span},
                                  {.token = at("__before"), .span = rule_span},
                                  {.token = at("lor_vex"), .span = path_span},
                                  {.token = at("ParseError"), .span = rule_span},
                                  {.token = at("lor_vex", 1), .span = path_span},
                                  {.token = at("__Some"), .span = rule_span},
                                  {.token = at("err", 1), .span = rule_span},
                                  {.token = at("rule"), .span = rule_span}}),
            std::nullopt);
}

// A failure statement carries the span it is given (its element's statement
// span); its runtime paths resolve at the call site there.
TEST(CodegenAlternatives, FailureStatementsCarryTheirElementsSpan) {
  auto g = parse_for_test(grammar_with("pub(crate) R -> A = a;"));
  RulePieces rule(*g, "R");
  const AlternativeContext ctx = rule.context();
  // One span serves both positions, so the two cases differ only in the statement rendered.
  const SpanId span = statement_span(ctx, rule.body.group.paths[0].elements[0]);
  const struct {
    AlternativePosition position;
    std::string_view expected;
  } cases[] = {{AlternativePosition::NotLast, kLeave}, {AlternativePosition::Last, kReturn}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "expected: " << c.expected);
    TokenWriter out;
    render_failure_statement(out, ctx, c.position, span);
    EXPECT_EQ(host::token_diff(out, g->buf(), testing::prelude_paths(std::string(c.expected))), std::nullopt);
    const host::TokenBuffer got = source::materialize(out, g->buf());
    // Every token has the statement's span but those of the runtime path
    // `::lor_vex`, which resolve at the call site located there.
    std::vector<SpanId> want(got.size(), span);
    // The path's start `::lor_vex` is three tokens, two colons and the name, hence `i - 2` to `i`.
    // The check on `i` keeps the unsigned subtraction from wrapping. The colons after the name
    // keep the statement's span. The leaving statement has no runtime path, so for it `want` stays
    // uniform.
    for (uint32_t i = 0; i < got.size(); ++i) {
      if (source::token_text(got, host::TokenIndex{i}) != "lor_vex") continue;
      ASSERT_GE(i, 2u);
      const SpanId path = got[host::TokenIndex{i}].span;
      ASSERT_TRUE(g->spans.is_derived(path));
      EXPECT_EQ(g->spans.derived(path).kind, host::Derivation::Located);
      EXPECT_EQ(g->spans.derived(path).first, SpanId::call_site());
      EXPECT_EQ(g->spans.derived(path).last, span);
      want[i - 2] = want[i - 1] = want[i] = path;
    }
    for (uint32_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[host::TokenIndex{i}].span, want[i])
          << "token " << i << ": " << source::token_text(got, host::TokenIndex{i});
    }
  }
}

// The block, its label, its frame and the failure statement of its first
// element carry the first element's span; the element statements, failure
// statements included, their own element's; the result the rule's.
TEST(CodegenAlternatives, BlockSpans) {
  // Both elements of the first alternative have more than one token tree, so their spans are joins
  // and cannot be mistaken for the span of a single token.
  auto g = parse_for_test(grammar_with("pub R -> A = x.get(1), _ y(2) : z;"));
  RulePieces rule(*g, "R");
  const grammar::RulePath& path = rule.body.group.paths[0];
  const AlternativeContext ctx = rule.context();
  TokenWriter out;
  render_alternative(out, ctx, path, AlternativePosition::NotLast);
  const host::TokenBuffer got = source::materialize(out, g->buf());

  const host::TokenBuffer& in = g->buf();
  const host::TokenRange x = path.elements[0].expr.range;
  const host::TokenRange y = path.elements[1].expr.range;
  // Statements stand at their element and resolve names as the rule does.
  const auto joined_as = [&](SpanId s, host::TokenIndex first, host::TokenIndex last) {
    // A statement span has two layers: the outer one is located, with the rule's span for
    // resolution, and its `last` is the join of the element's first and last trees. A failed
    // ASSERT leaves only this lambda, and the test goes on.
    ASSERT_TRUE(g->spans.is_derived(s)) << s.v;
    ASSERT_EQ(g->spans.derived(s).kind, host::Derivation::Located);
    EXPECT_EQ(g->spans.derived(s).first, rule.body.span);
    const SpanId at = g->spans.derived(s).last;
    ASSERT_TRUE(g->spans.is_derived(at)) << at.v;
    EXPECT_EQ(g->spans.derived(at).first, in[first].span);
    EXPECT_EQ(g->spans.derived(at).last, in[last].span);
  };
  // Token 0 is the apostrophe of the label: `'`, `b`, `:` and `{` are tokens 0 to 3.
  const SpanId x_span = got[host::TokenIndex{0}].span;
  // `x . get (1)`: the first token joined to the parenthesis group.
  joined_as(x_span, x.begin, host::TokenIndex{x.begin.v + 3});
  const auto at = [&](std::string_view text, uint32_t nth = 0) {
    std::optional<uint32_t> i = host::find_token(got, text, nth);
    EXPECT_TRUE(i) << text;
    return i.value_or(0);
  };
  // The prelude names' runtime path resolves at the call site, at the element.
  const SpanId ok_path = got[host::TokenIndex{at("__Ok") - 3}].span;
  ASSERT_TRUE(g->spans.is_derived(ok_path));
  EXPECT_EQ(g->spans.derived(ok_path).kind, host::Derivation::Located);
  EXPECT_EQ(g->spans.derived(ok_path).first, SpanId::call_site());
  EXPECT_EQ(g->spans.derived(ok_path).last, x_span);
  EXPECT_EQ(source::token_text(got, host::TokenIndex{at("__Ok") - 3}), "lor_vex");
  // The first `if` in the block is the `if let` written for the silent `y`, so its span is the
  // statement span of the second element.
  const uint32_t if_kw = at("if");
  const SpanId y_span = got[host::TokenIndex{if_kw}].span;
  joined_as(y_span, y.begin, host::TokenIndex{y.begin.v + 1});
  // Occurrences follow the order of the text: `let` 0 binds the rule value `x.get(1)`, 1 binds
  // `arg_0`, 2 binds the rule value `y(2)`. The failure code of `y` is nested in the `__Ok` arm
  // and comes before the `__Err` arm, so `__before` and `break` 0 belong to `y` and 1 to `x`.
  // `return` has the block's span, while the value after it has the rule's.
  EXPECT_EQ(host::span_diff(got, {{.token = 1, .span = x_span},  // `b` of the label
                                  {.token = 2, .span = x_span},  // `:`
                                  {.token = 3, .span = x_span},  // the block's `{`
                                  {.token = at("let"), .span = x_span},
                                  {.token = at("x"), .span = in[x.begin].span},
                                  {.token = at("match"), .span = x_span},
                                  {.token = at("__Ok"), .span = x_span},
                                  {.token = at("__Ok") - 1, .span = x_span},
                                  {.token = at("__Ok") - 2, .span = x_span},
                                  {.token = at("first"), .span = x_span},
                                  {.token = at("arg_0"), .span = x_span},
                                  {.token = at("first", 1), .span = x_span},
                                  {.token = at("let", 2), .span = y_span},
                                  {.token = at("y"), .span = in[y.begin].span},
                                  {.token = at("__before"), .span = y_span},
                                  {.token = at("break"), .span = y_span},
                                  {.token = at("return"), .span = x_span},
                                  {.token = at("r#arg_0"), .span = rule.body.span},
                                  {.token = at("__Err", 1), .span = x_span},
                                  {.token = at("__before", 1), .span = x_span},
                                  {.token = at("break", 1), .span = x_span}}),
            std::nullopt);
}

// A fragment of one token tree keeps that tree's span, even when the tree is a group of several
// tokens such as `(a, b)`; two or more trees give a join.
TEST(CodegenAlternatives, FragmentSpans) {
  // `last` counts tokens, and a group is found at its opening delimiter. In `::lor_vex::any()`
  // each colon is a token, so the parenthesis is at 2 + 1 + 2 + 1 = 6. Cases without a join do not
  // read it.
  const struct {
    std::string_view element;
    bool joined;    // a join of the first and the last token tree
    uint32_t last;  // index of the last tree, from the first token
  } cases[] = {
      {"x", false, 0},       {"(a, b)", false, 0},          {"{ a }", false, 0},   {"a + b", true, 2},
      {"x.get(1)", true, 3}, {"::lor_vex::any()", true, 6}, {"\"lit\"", false, 0}, {"-1", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "element: " << c.element);
    auto g = parse_for_test(grammar_with("R -> A = " + std::string(c.element) + ";"));
    const host::TokenRange range = g->rule("R").body.group.paths[0].elements[0].expr.range;
    // Taken before the call, so that a single tree can be shown to add no entry to the table of
    // joins.
    const size_t joins_before = g->spans.joins().size();
    const SpanId s = fragment_span(g->buf(), g->spans, range);
    const SpanId first = g->buf()[range.begin].span;
    if (!c.joined) {
      EXPECT_EQ(s, first);
      EXPECT_EQ(g->spans.joins().size(), joins_before);
      // A span taken straight from the input has no first and last part to look up, so the checks
      // below are for joins only.
      continue;
    }
    ASSERT_TRUE(g->spans.is_derived(s));
    EXPECT_EQ(g->spans.derived(s).first, first);
    // For a fragment ending in a group this is the opening delimiter's token, whose span stands
    // for the whole group.
    EXPECT_EQ(g->spans.derived(s).last, g->buf()[host::TokenIndex{range.begin.v + c.last}].span);
  }
}

}  // namespace
}  // namespace lv::codegen
