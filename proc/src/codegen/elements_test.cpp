#include "codegen/elements.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "codegen/codegen_testing.h"
#include "host/diagnostic.h"
#include "host/outcome.h"
#include "host/testing.h"
#include "source/print.h"

namespace lv::codegen {
namespace {

using host::SpanId;
using host::TokenWriter;
using testing::grammar_with;
using testing::kCall;
using testing::parse_for_test;
using testing::replace_all;
using testing::RulePieces;

// The bindings of one alternative: the first binding statement and the element
// statements, rendered as render_alternative renders them (one pass over the
// output types), and the alternative's failure statement, for its text.
struct Bindings {
  // The writers are separate so that the first binding and the element statements can each be
  // compared on their own.
  TokenWriter first;
  TokenWriter elements;
  TokenWriter failure;
};

// Requires `alt` to be a valid index and that alternative to have at least one element, as
// `elements[0]` is read unchecked.
void render_bindings(Bindings& out, const AlternativeContext& ctx, const grammar::RuleGroup& group, size_t alt) {
  const grammar::RulePath& path = group.paths[alt];
  // The failure statement depends on whether another alternative follows: of two alternatives,
  // index 0 is NotLast and index 1 is Last.
  const AlternativePosition position =
      alt + 1 == group.paths.size() ? AlternativePosition::Last : AlternativePosition::NotLast;
  // This copy is rendered at the rule's span, not at an element's, so it can stand in for the text
  // of the failure statements but not for their spans.
  render_failure_statement(out.failure, ctx, position, ctx.rule_span);
  // Both renderers must share this pass. For `(A, C) = a, _ b, c` the first binding takes `A` and
  // leaves entry 1, `C`, for `arg_1`.
  AnnotationPass pass;
  render_first_binding(out.first, ctx, path.elements[0], element_span(ctx, path.elements[0]), pass);
  render_element_statements(out.elements, ctx, path, position, pass);
}

// `alternative` counts from 0, and an empty expected text means that nothing may be written.
struct BindingCase {
  std::string_view rule;
  size_t alternative = 0;
  std::string_view first;     // the first binding statement
  std::string_view elements;  // #call: the parse call; #fail: the alternative's failure statement
};

TEST(CodegenElements, BindingForms) {
  const BindingCase cases[] = {
      {.rule = "R -> (A, C) = a, _ b, c;",
       .first = "let arg_0: A = first;",
       .elements = "let rule = { b }; if let #Err(err) = #call { #fail }; "
                   "let rule = { c }; let r#arg_1: C = match #call { #Ok(val) => val, #Err(err) => #fail };"},
      {.rule = "R -> (A, Option<B>) = a, b : c;",
       .first = "let arg_0: A = first;",
       .elements = "let rule = { b }; let r#arg_1 = match #call { #Ok(val) => #Some(val), #Err(err) => #fail };"},
      {.rule = "R -> (A, Option<B>) = a, b : c;", .alternative = 1, .first = "let arg_0: A = first;", .elements = ""},
      // Minimum option count 0: position 0 is optional.
      {.rule = "R -> Option<A> = a : _ x;", .first = "let arg_0: Option<A> = #Some(first);", .elements = ""},
      {.rule = "R -> Option<A> = a : _ x;", .alternative = 1, .first = "", .elements = ""},
      // `Option<A>` ends in a `>` joint to the `,` in the input; before `=` it is alone.
      {.rule = "R -> (Option<A>, Option<B>) = a, b : _ x;",
       .first = "let arg_0: Option<A> = #Some(first);",
       .elements = "let rule = { b }; let r#arg_1 = match #call { #Ok(val) => #Some(val), #Err(err) => #fail };"},
      // A silent first element: the next element takes position 0 and the first type.
      {.rule = "R -> A = _ s, a;",
       .first = "",
       .elements = "let rule = { a }; let r#arg_0: A = match #call { #Ok(val) => val, #Err(err) => #fail };"},
      // Surplus entries of the output type are not used.
      {.rule = "R -> (A, B, C) = a : b;", .alternative = 1, .first = "let arg_0: A = first;", .elements = ""},
      // Optional positions take no entry: a third element is no mismatch.
      {.rule = "R -> (A, B) = a, b : a, b, c;",
       .alternative = 1,
       .first = "let arg_0: A = first;",
       .elements = "let rule = { b }; let r#arg_1: B = match #call { #Ok(val) => val, #Err(err) => #fail }; "
                   "let rule = { c }; let r#arg_2 = match #call { #Ok(val) => #Some(val), #Err(err) => #fail };"},
      // With a mapping every annotation is `_`.
      {.rule = "R -> T from(f) = a, b;",
       .first = "let arg_0: _ = first;",
       .elements = "let rule = { b }; let r#arg_1: _ = match #call { #Ok(val) => val, #Err(err) => #fail };"},
      {.rule = "R -> T try_from(f) = _ s, a, b, c;",
       .first = "",
       .elements = "let rule = { a }; let r#arg_0: _ = match #call { #Ok(val) => val, #Err(err) => #fail }; "
                   "let rule = { b }; let r#arg_1: _ = match #call { #Ok(val) => val, #Err(err) => #fail }; "
                   "let rule = { c }; let r#arg_2: _ = match #call { #Ok(val) => val, #Err(err) => #fail };"},
      // An element expression may name an earlier argument: it comes after its binding.
      {.rule = "R -> (A, B) = a, b(arg_0, r#arg_0);",
       .first = "let arg_0: A = first;",
       .elements = "let rule = { b(arg_0, r#arg_0) }; "
                   "let r#arg_1: B = match #call { #Ok(val) => val, #Err(err) => #fail };"},
  };
  for (const BindingCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rule: " << c.rule << " alternative " << c.alternative);
    auto g = parse_for_test(grammar_with(c.rule));
    RulePieces rule(*g, "R");
    Bindings out;
    render_bindings(out, rule.context(), rule.body.group, c.alternative);
    const std::string failure = source::to_rust_text(source::materialize(out.failure, g->buf()));
    EXPECT_EQ(host::token_diff(out.first, g->buf(), testing::prelude_paths(std::string(c.first))), std::nullopt);
    EXPECT_EQ(host::token_diff(out.elements, g->buf(),
                               testing::prelude_paths(replace_all(replace_all(std::string(c.elements), "#call", kCall),
                                                                  "#fail", failure))),
              std::nullopt);
  }
}

TEST(CodegenElements, Spans) {
  auto g = parse_for_test(grammar_with("pub R -> T from(f) = a, _ b.c(), d::e : x, y;"));
  RulePieces rule(*g, "R");
  const AlternativeContext ctx = rule.context();
  const grammar::RulePath& path = rule.body.group.paths[0];
  Bindings out;
  render_bindings(out, ctx, rule.body.group, 0);
  const host::TokenBuffer first = source::materialize(out.first, g->buf());
  const host::TokenBuffer got = source::materialize(out.elements, g->buf());

  const SpanId a_span = g->buf()[path.elements[0].expr.range.begin].span;
  // The first binding: the first element's span, a call-site `_`.
  EXPECT_EQ(host::span_diff(first, {{.token = 0, .span = a_span},
                                    {.token = 1, .span = a_span},
                                    {.token = 2, .span = a_span},
                                    {.token = 3, .span = SpanId::call_site()},
                                    {.token = 4, .span = a_span},
                                    {.token = 5, .span = a_span},
                                    {.token = 6, .span = a_span}}),
            std::nullopt);

  const auto at = [&](std::string_view text, uint32_t nth = 0) {
    std::optional<uint32_t> i = host::find_token(got, text, nth);
    EXPECT_TRUE(i) << text;
    return i.value_or(0);
  };
  const SpanId b_span = got[host::TokenIndex{0}].span;
  const SpanId d_span = got[host::TokenIndex{at("let", 2)}].span;
  // Each element's statements stand at the element, resolving names as the rule.
  const auto location_of = [&](SpanId s) {
    EXPECT_TRUE(g->spans.is_derived(s));
    EXPECT_EQ(g->spans.derived(s).kind, host::Derivation::Located);
    EXPECT_EQ(g->spans.derived(s).first, rule.body.span);
    return g->spans.derived(s).last;
  };
  const SpanId b_at = location_of(b_span);
  const SpanId d_at = location_of(d_span);
  ASSERT_TRUE(g->spans.is_derived(b_at));
  ASSERT_TRUE(g->spans.is_derived(d_at));
  const host::TokenRange b = path.elements[1].expr.range;
  const host::TokenRange d = path.elements[2].expr.range;
  EXPECT_EQ(g->spans.derived(b_at).first, g->buf()[b.begin].span);
  EXPECT_EQ(g->spans.derived(b_at).last, g->buf()[host::TokenIndex{b.begin.v + 3}].span);  // `()`
  EXPECT_EQ(g->spans.derived(d_at).first, g->buf()[d.begin].span);
  EXPECT_EQ(g->spans.derived(d_at).last, g->buf()[host::TokenIndex{d.begin.v + 3}].span);  // `e`
  // The runtime paths of an element's statements (its parse call, the prelude
  // names) resolve at the call site and stand at the element.
  const auto path_at = [&](uint32_t nth, SpanId statement) {
    const SpanId s = got[host::TokenIndex{at("lor_vex", nth)}].span;
    EXPECT_TRUE(g->spans.is_derived(s));
    if (!g->spans.is_derived(s)) return s;
    EXPECT_EQ(g->spans.derived(s).kind, host::Derivation::Located);
    EXPECT_EQ(g->spans.derived(s).first, SpanId::call_site());
    EXPECT_EQ(g->spans.derived(s).last, statement);
    return s;
  };
  // The silent `b` names `__Err` before its call, the plain `d` `__Ok` and
  // `__Err` after it: the paths of one statement share one span.
  const SpanId b_path = path_at(0, b_span);
  EXPECT_EQ(got[host::TokenIndex{at("lor_vex", 1)}].span, b_path);
  const SpanId d_path = path_at(2, d_span);
  EXPECT_EQ(got[host::TokenIndex{at("lor_vex", 3)}].span, d_path);
  EXPECT_EQ(got[host::TokenIndex{at("lor_vex", 4)}].span, d_path);
  EXPECT_NE(b_path, d_path);
  // Each failure statement stands at its element too.
  EXPECT_EQ(host::span_diff(got, {{.token = at("rule"), .span = b_span},
                                  {.token = at("if"), .span = b_span},
                                  {.token = at("__Err"), .span = b_span},
                                  {.token = at("lor_vex") - 2, .span = b_path},
                                  {.token = at("lor_vex") - 1, .span = b_path},
                                  {.token = at("Rule"), .span = b_span},
                                  {.token = at("__before"), .span = b_span},
                                  {.token = at("break"), .span = b_span},
                                  {.token = at("r#arg_1"), .span = rule.body.span},
                                  {.token = at("_"), .span = SpanId::call_site()},
                                  {.token = at("match"), .span = d_span},
                                  {.token = at("lor_vex", 2) - 1, .span = d_path},
                                  {.token = at("__Ok"), .span = d_span},
                                  {.token = at("val"), .span = d_span},
                                  {.token = at("e"), .span = g->buf()[host::TokenIndex{d.begin.v + 3}].span},
                                  {.token = at("__before", 1), .span = d_span},
                                  {.token = at("break", 1), .span = d_span}}),
            std::nullopt);
}

// A `last` of 0 means that the type is a single token tree, such as `A` or the group `(A, B)`, and
// the diagnostic carries the span of its first token.
struct MismatchCase {
  std::string_view rule;
  // What follows "returned type count does not match options: ": both counts.
  std::string_view counts;
  // Where the diagnostic points: the type's first token and, for a type of more
  // than one token tree, the index of its last tree from the first.
  uint32_t last = 0;
};

// Each rule has no mapping and more annotated positions than types, so a binding finds the list
// exhausted.
TEST(CodegenElements, TypeCountMismatch) {
  // In the case with three alternatives, the outputs number 3, 4 and 5, because the silent `_ b`
  // is not counted, which gives "3 to 5". The minimum of 3 makes position 2 plain, and it finds
  // only two types. In `(A,) = _ s, a, b`, `a` takes `A` and `b` finds nothing left. `Vec<u8>` is
  // the four tokens `Vec`, `<`, `u8` and `>`, hence a `last` of 3.
  const MismatchCase cases[] = {
      {.rule = "R -> A = a, b;", .counts = "the output type has 1 type, the alternatives yield 2 outputs"},
      {.rule = "R -> (A, B) = a, b, c;", .counts = "the output type has 2 types, the alternatives yield 3 outputs"},
      {.rule = "R -> Vec<u8> = a, b;",
       .counts = "the output type has 1 type, the alternatives yield 2 outputs",
       .last = 3},
      {.rule = "R -> (A, B) = a, b, c : a, b, c, d : a, _ b, c, d, e, f;",
       .counts = "the output type has 2 types, the alternatives yield 3 to 5 outputs"},
      {.rule = "R -> (A,) = _ s, a, b;", .counts = "the output type has 1 type, the alternatives yield 2 outputs"},
  };
  for (const MismatchCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rule: " << c.rule);
    auto g = parse_for_test(grammar_with(c.rule));
    RulePieces rule(*g, "R");
    const host::Outcome o =
        host::run_reporting([&](TokenWriter& out) { render_alternatives(out, rule.context(), rule.body.group); });
    ASSERT_EQ(o.kind, host::Outcome::Kind::Diagnostics);
    // The first exhausted binding aborts the invocation, so one diagnostic is expected even where
    // several alternatives would run short.
    ASSERT_EQ(o.diagnostics.size(), 1u);
    EXPECT_EQ(o.diagnostics[0].message, "returned type count does not match options: " + std::string(c.counts));
    EXPECT_TRUE(o.diagnostics[0].notes.empty());
    const host::TokenIndex first = rule.body.ty.range.begin;
    if (c.last == 0) {
      EXPECT_EQ(o.diagnostics[0].span, g->buf()[first].span);
    } else {
      // A type of several trees is reported with a joined span, whose two ends are checked
      // separately below.
      ASSERT_TRUE(g->spans.is_derived(o.diagnostics[0].span));
      EXPECT_EQ(g->spans.derived(o.diagnostics[0].span).first, g->buf()[first].span);
      // `last` is added to a token index, which works here because each tree of `Vec<u8>` is one
      // token.
      EXPECT_EQ(g->spans.derived(o.diagnostics[0].span).last, g->buf()[host::TokenIndex{first.v + c.last}].span);
    }
  }
}

// The counterpart of the mismatch test: these rules must render fully, although several yield more
// outputs than the type has entries.
TEST(CodegenElements, NoMismatch) {
  // A mapping takes no entries, so `R -> A from(f) = a, b` passes with one type. In `a, b : a, b,
  // c, d` the minimum is 2, so `c` and `d` are optional and need no type. In `x : a, _ b, c` the
  // minimum is 1, so `c` at position 1 is optional too. `R -> ()` has no outputs to annotate.
  const std::string_view rules[] = {
      "R -> A from(f) = a, b;",           "R -> A try_from(f) = a, b, c;", "R -> (A, B) = a, b;",
      "R -> (A, B) = a, b : a, b, c, d;", "R -> A = _ a, _ b, c;",         "R -> () = _ a;",
      "R -> A = x : a, _ b, c;",
  };
  for (std::string_view r : rules) {
    auto g = parse_for_test(grammar_with(r));
    RulePieces rule(*g, "R");
    const host::Outcome o =
        host::run_reporting([&](TokenWriter& out) { render_alternatives(out, rule.context(), rule.body.group); });
    // An outcome of kind Tokens means that rendering ran to its end without a diagnostic.
    EXPECT_EQ(o.kind, host::Outcome::Kind::Tokens) << r;
  }
}

}  // namespace
}  // namespace lv::codegen
