/*
 * Tests the Rust items generated for one grammar rule: the struct, its NamedRule implementation
 * and its Rule implementation, in that order. A fixture test parses a grammar text, gets the token
 * writers from items_of, and compares them with expected Rust text or spans, resolved against the
 * parsed grammar's buffer. The fixture supplies the manifest that the runtime path is taken from,
 * so a test that needs another manifest must set it before calling items_of. The last test does
 * without the fixture: it writes token sequences by hand and passes their bounds to
 * check_rule_items.
 */
#include "codegen/rule_items.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/codegen_testing.h"
#include "grammar/model.h"
#include "host/diagnostic.h"
#include "host/outcome.h"
#include "host/panic.h"
#include "host/testing.h"
#include "manifest/runtime_path.h"
#include "manifest/test_tree.h"
#include "source/print.h"

namespace lv::codegen {
namespace {

using host::SpanId;
using host::TokenWriter;
using testing::expand_calls;
using testing::grammar_with;
using testing::kCall;
using testing::parse_for_test;
using testing::replace_all;

// The manifest of a crate that depends on the runtime under `dependency`.
std::string manifest_with(std::string_view dependency) {
  // `dependency` is a whole TOML line, key included, so a caller picks the key as well as the
  // value; RenamedRuntime depends on that.
  return "[package]\nname = \"app\"\n[dependencies]\n" + std::string(dependency) + "\n";
}

// The items of a rule of a grammar, with the crate being compiled described by
// a manifest in a fresh directory (the runtime library path is looked up
// there).
class CodegenRuleItems : public ::testing::Test {
 protected:
  // May be called again within a test: the file is written anew, and emplace destroys the earlier
  // ScopedEnv before it constructs the next, so two settings of the variable never overlap.
  void use_manifest(std::string_view manifest) {
    tree_.write("Cargo.toml", manifest);
    env_.emplace("CARGO_MANIFEST_DIR", tree_.root.string());
  }
  // Gives each test the plain dependency by default; RenamedRuntime and MissingRuntimeIsAPanic
  // replace it as their first step.
  void SetUp() override { use_manifest(manifest_with("lor-vex = \"0.1\"")); }

  // Asks for the runtime path on each call instead of keeping it, so the manifest in force at the
  // call decides. The returned writers are compared together with g.buf(), so `g` has to stay
  // alive as long as they are in use.
  std::vector<TokenWriter> items_of(testing::ParsedGrammar& g, std::string_view rule) {
    return testing::rule_items(g, rule, manifest::cr8_name());
  }

 private:
  manifest::TestTree tree_;
  // Declared after tree_ and therefore destroyed first: the variable stops naming the directory
  // before the TestTree that holds it goes. It is optional because the directory is known only
  // once tree_ exists, and because use_manifest replaces it.
  std::optional<testing::ScopedEnv> env_;
};

// Has no `#` placeholder and no runtime path, so it is compared as it stands and holds for a
// renamed runtime too.
constexpr std::string_view kDigitType = "struct Digit;";
// The names after `#` are placeholders that expand_calls must replace before the comparison;
// `#[...]` attributes in these texts are ordinary Rust.
constexpr std::string_view kDigitNamed =
    "impl ::lor_vex::NamedRule for Digit { fn name(&self) -> #Option<&'static #prim_str> { #Some(#stringify!(Digit)) } "
    "}";
// The rule has one alternative with one element, so both option counts are 1. That alternative is
// also the last one, which is why its failure arm is `#return`; an alternative with another after
// it has `#leave` there, as PairWithMapping shows.
constexpr std::string_view kDigitRule =
    "impl<'input> ::lor_vex::Rule<'input, str> for Digit { type Output = char;"
    "  #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]"
    "  fn parse_at<'cursor, 'this, 'index>(&'this self, input: &'cursor mut &'input str, index: &'index mut "
    "#prim_usize)"
    "      -> #Result<Self::Output, ::lor_vex::ParseError> where 'input: 'this {"
    "    #[allow(unused)]"
    "    let __before = (*input, *index);"
    "    let _ = (\"min_options: \", 1usize, \"max_options:\", 1usize);"
    "    'b: { let rule = { digit }; match #call { #Ok(first) => { let arg_0: char = first; return #Ok((r#arg_0)); }"
    "          #Err(err) => { #return } } }"
    "    #Err(::lor_vex::ParseError::new(#Some(::lor_vex::Box::new(::lor_vex::errors::ExhaustedInput)), self.name(),"
    "        *index))"
    "  }"
    "}";

TEST_F(CodegenRuleItems, Digit) {
  auto g = parse_for_test(grammar_with("Digit -> char = digit;"));
  const std::vector<TokenWriter> items = items_of(*g, "Digit");
  // An assertion that ends the test, since the indexing below would read past the vector if fewer
  // items came back.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(host::token_diff(items[0], g->buf(), kDigitType), std::nullopt);
  EXPECT_EQ(host::token_diff(items[1], g->buf(), expand_calls(kDigitNamed)), std::nullopt);
  EXPECT_EQ(host::token_diff(items[2], g->buf(), expand_calls(kDigitRule)), std::nullopt);
}

// A mapping, a tuple output type, a silent element and an optional position.
TEST_F(CodegenRuleItems, PairWithMapping) {
  // The first alternative yields two outputs, `a` and `b`, because `_ c` is matched but yields
  // none; the second yields only `d`. Hence min_options 1 and max_options 2. Position 1 is thus
  // optional: arg_1 starts as `#None`, the first alternative shadows it with `#Some(val)`, and the
  // second passes the initial `#None` on to `make`.
  auto g = parse_for_test(grammar_with("Pair -> (A, B) from(make) = a, _ c, b : d;"));
  const std::vector<TokenWriter> items = items_of(*g, "Pair");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(host::token_diff(items[0], g->buf(), "struct Pair;"), std::nullopt);
  EXPECT_EQ(
      host::token_diff(items[2], g->buf(),
                       expand_calls("impl<'input> ::lor_vex::Rule<'input, str> for Pair { type Output = (A, B);"
                                    "  #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]"
                                    "  fn parse_at<'cursor, 'this, 'index>(&'this self, input: &'cursor mut &'input "
                                    "str, index: &'index mut #prim_usize)"
                                    "      -> #Result<Self::Output, ::lor_vex::ParseError> where 'input: 'this {"
                                    "    #[allow(unused)]"
                                    "    let __before = (*input, *index);"
                                    "    let r#arg_1 = #None;"
                                    "    let _ = (\"min_options: \", 1usize, \"max_options:\", 2usize);"
                                    "    'b: { let rule = { a }; match #call { #Ok(first) => { let arg_0: _ = first;"
                                    "          let rule = { c }; if let #Err(err) = #call { #leave };"
                                    "          let rule = { b }; let r#arg_1 = match #call { #Ok(val) => #Some(val),"
                                    "              #Err(err) => #leave };"
                                    "          return #Ok((make)(r#arg_0, r#arg_1)); }"
                                    "        #Err(err) => { #leave } } }"
                                    "    'b: { let rule = { d }; match #call { #Ok(first) => { let arg_0: _ = first;"
                                    "          return #Ok((make)(r#arg_0, r#arg_1)); }"
                                    "        #Err(err) => { #return } } }"
                                    "    #Err(::lor_vex::ParseError::new(#Some(::lor_vex::Box::new("
                                    "        ::lor_vex::errors::ExhaustedInput)), self.name(), *index))"
                                    "  }"
                                    "}")),
      std::nullopt);
}

// One rule text and what its three items must look like. The two implementations are compared only
// up to their bodies, so a case here pins down attributes, generics and where clauses, while the
// bodies are left to the tests above.
struct ItemsCase {
  std::string_view rule;
  std::string_view type;         // the whole rule type
  std::string_view named;        // the NamedRule implementation without its body
  std::string_view rule_header;  // the Rule implementation without its body
};

TEST_F(CodegenRuleItems, TypesAndImplementationHeaders) {
  // The Rule implementation needs `'input` among its parameters. Unless the rule declares it, it
  // is inserted after the declared lifetimes and before types and constants: `<'a, T, N>` gives
  // `<'a, 'input, T, N, >`, and no generics at all give `<'input>`. The struct and the NamedRule
  // implementation never gain it.
  const ItemsCase cases[] = {
      {.rule = "List<'a, T: Clone + 'a, const N: usize> -> X = x;",
       .type = "struct List<'a, T: Clone + 'a, const N: usize> ;",
       .named = "impl<'a, T: Clone + 'a, const N: usize> ::lor_vex::NamedRule for List<'a, T, N>",
       // the comma supplied after `usize` is alone
       .rule_header =
           "impl<'a, 'input, T: Clone + 'a, const N: usize, > ::lor_vex::Rule<'input, str> for List<'a, T, N>"},
      // Attributes and visibility on the type only.
      {.rule = "#[doc = \"d\"] #[derive(Debug)] pub(crate) R -> X = x;",
       .type = "#[doc = \"d\"] #[derive(Debug)] pub(crate) struct R;",
       .named = "impl ::lor_vex::NamedRule for R",
       .rule_header = "impl<'input> ::lor_vex::Rule<'input, str> for R"},
      {.rule = "/// A rule.\nR -> X = x;",
       .type = "/// A rule.\nstruct R;",
       .named = "impl ::lor_vex::NamedRule for R",
       .rule_header = "impl<'input> ::lor_vex::Rule<'input, str> for R"},
      // Conditions go on all three items: what `cfg` removes, it removes whole.
      {.rule = "#[cfg(test)] #[derive(Debug)] #[cfg(all(a, not(b)))] R -> X = x;",
       .type = "#[cfg(test)] #[derive(Debug)] #[cfg(all(a, not(b)))] struct R;",
       .named = "#[cfg(test)] #[cfg(all(a, not(b)))] impl ::lor_vex::NamedRule for R",
       .rule_header = "#[cfg(test)] #[cfg(all(a, not(b)))] impl<'input> ::lor_vex::Rule<'input, str> for R"},
      {.rule = "#[cfg_attr(a, cfg(b))] #[cfg_attr(a, cfg_attr(b, cfg(c)), cfg(d),)] R -> X = x;",
       .type = "#[cfg_attr(a, cfg(b))] #[cfg_attr(a, cfg_attr(b, cfg(c)), cfg(d),)] struct R;",
       .named = "#[cfg_attr(a, cfg(b))] #[cfg_attr(a, cfg_attr(b, cfg(c)), cfg(d),)] impl ::lor_vex::NamedRule for R",
       .rule_header = "#[cfg_attr(a, cfg(b))] #[cfg_attr(a, cfg_attr(b, cfg(c)), cfg(d),)] impl<'input> "
                      "::lor_vex::Rule<'input, str> for R"},
      // An attribute that may add anything else is the type's alone: a derive
      // on an implementation would not compile.
      {.rule = "#[cfg_attr(feature = \"x\", derive(Debug))] #[cfg_attr(a, cfg(b), derive(Debug))] #[cfg_attr(a)] "
               "#[cfg_attr(a, cfg_attr(b, derive(Debug)))] #[cfg] #[cfg = \"x\"] #[r#cfg(x)] R -> X = x;",
       .type = "#[cfg_attr(feature = \"x\", derive(Debug))] #[cfg_attr(a, cfg(b), derive(Debug))] #[cfg_attr(a)] "
               "#[cfg_attr(a, cfg_attr(b, derive(Debug)))] #[cfg] #[cfg = \"x\"] #[r#cfg(x)] struct R;",
       .named = "impl ::lor_vex::NamedRule for R",
       .rule_header = "impl<'input> ::lor_vex::Rule<'input, str> for R"},
      {.rule = "R { pub a: u8, b: Vec<u8>, } -> X = x;",
       .type = "struct R { pub a: u8, b: Vec<u8>, }",
       .named = "impl ::lor_vex::NamedRule for R",
       .rule_header = "impl<'input> ::lor_vex::Rule<'input, str> for R"},
      // The where clause on all three items.
      {.rule = "R<T> -> T where T: Clone + 'static, = x;",
       .type = "struct R<T> where T: Clone + 'static, ;",
       .named = "impl<T> ::lor_vex::NamedRule for R<T> where T: Clone + 'static,",
       .rule_header = "impl<'input, T, > ::lor_vex::Rule<'input, str> for R<T> where T: Clone + 'static,"},
      {.rule = "R<T> { t: T } -> X where T: Copy = x;",
       .type = "struct R<T> where T: Copy { t: T }",
       .named = "impl<T> ::lor_vex::NamedRule for R<T> where T: Copy",
       .rule_header = "impl<'input, T, > ::lor_vex::Rule<'input, str> for R<T> where T: Copy"},
      // A declared `'input` is used as it is, in every item.
      {.rule = "R<'input> -> &'input str = x;",
       .type = "struct R<'input> ;",
       .named = "impl<'input> ::lor_vex::NamedRule for R<'input>",
       .rule_header = "impl<'input> ::lor_vex::Rule<'input, str> for R<'input>"},
      {.rule = "R<'a, 'input: 'a> -> X = x;",
       .type = "struct R<'a, 'input: 'a> ;",
       .named = "impl<'a, 'input: 'a> ::lor_vex::NamedRule for R<'a, 'input>",
       .rule_header = "impl<'a, 'input: 'a> ::lor_vex::Rule<'input, str> for R<'a, 'input>"},
      // Lifetimes first everywhere.
      {.rule = "R<T, 'a> -> X = x;",
       .type = "struct R<'a, T, > ;",
       .named = "impl<'a, T, > ::lor_vex::NamedRule for R<'a, T, >",
       .rule_header = "impl<'a, 'input, T, > ::lor_vex::Rule<'input, str> for R<'a, T, >"},
      // Defaults: kept on the type, dropped from both implementations.
      {.rule = "R<T = u8, const N: usize = 3> -> X = x;",
       .type = "struct R<T = u8, const N: usize = 3> ;",
       .named = "impl<T, const N: usize> ::lor_vex::NamedRule for R<T, N>",
       .rule_header = "impl<'input, T, const N: usize, > ::lor_vex::Rule<'input, str> for R<T, N>"},
  };
  // A wrong item count ends the whole test, not just the current case, so the cases after it do
  // not run then.
  for (const ItemsCase& c : cases) {
    // The failing comparison sits on the same line for all cases; the trace tells which rule it
    // was.
    SCOPED_TRACE(::testing::Message() << "rule: " << c.rule);
    auto g = parse_for_test(grammar_with(c.rule));
    // The rules go by different names (`List`, `R`), so the name is read from the parsed grammar,
    // whose first entry is the rule of the case.
    const grammar::RuleMap::Entry& entry = g->grammar.rules.entries().front();
    const std::vector<TokenWriter> items = items_of(*g, grammar::key_of(g->buf(), entry.name));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(host::token_diff(items[0], g->buf(), c.type), std::nullopt);
    // The where clause stands before the body and so remains part of the header that is compared.
    EXPECT_EQ(host::token_diff(testing::header_of(items[1], g->buf()), c.named), std::nullopt);
    EXPECT_EQ(host::token_diff(testing::header_of(items[2], g->buf()), c.rule_header), std::nullopt);
  }
}

// `cfg_attr` inside `cfg_attr` is looked into some levels deep: a condition
// nested deeper is left on the type, however deep the input nests.
TEST_F(CodegenRuleItems, NestedConditions) {
  // `levels` counts the `cfg_attr` wrappers around the innermost `cfg(b)`: 1 gives `#[cfg_attr(a,
  // cfg(b))]`, 2 gives `#[cfg_attr(a, cfg_attr(a, cfg(b)))]`.
  const auto nested = [](size_t levels) {
    std::string attr = "cfg(b)";
    for (size_t i = 0; i < levels; ++i) attr = "cfg_attr(a, " + attr + ")";
    return "#[" + attr + "]";
  };
  const struct {
    size_t levels;
    // Whether the attribute is repeated on the implementations; the type carries it in either
    // case.
    bool on_impls;
  } cases[] = {{1, true}, {32, true}, {33, false}, {5000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "levels: " << c.levels);
    const std::string attr = nested(c.levels);
    auto g = parse_for_test(grammar_with(attr + " R -> X = x;"));
    const std::vector<TokenWriter> items = items_of(*g, "R");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(host::token_diff(items[0], g->buf(), attr + " struct R;"), std::nullopt);
    const std::string named = "impl ::lor_vex::NamedRule for R";
    // Only the NamedRule header is compared here; the Rule header is covered for shallow nesting
    // by TypesAndImplementationHeaders.
    EXPECT_EQ(host::token_diff(testing::header_of(items[1], g->buf()), c.on_impls ? attr + " " + named : named),
              std::nullopt);
  }
}

TEST_F(CodegenRuleItems, OutputTypeIsTheDeclaredType) {
  // A mapping does not alter the associated type: with `from(f)` or `try_from(f)` the single
  // output `a` still goes with the declared `(A, B)`. The one-element tuple keeps its comma,
  // without which `(A)` would be the type `A` itself.
  const struct {
    std::string_view rule;
    std::string_view output;
  } cases[] = {
      {"R -> (A, B) from(f) = a;", "type Output = (A, B);"},
      {"R -> (A, B) try_from(f) = a;", "type Output = (A, B);"},
      {"R -> (A, B) = a, b;", "type Output = (A, B);"},
      {"R -> (A,) = a;", "type Output = (A,);"},
      {"R -> Vec<&'input str> = a;", "type Output = Vec<&'input str> ;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rule: " << c.rule);
    auto g = parse_for_test(grammar_with(c.rule));
    const std::vector<TokenWriter> items = items_of(*g, "R");
    ASSERT_EQ(items.size(), 3u);
    // The implementation's body is its last top-level tree, so index tree_count - 1 selects the
    // brace group; the associated type is the first statement inside it.
    const host::TokenBuffer item = source::materialize(items[2], g->buf());
    const host::TokenBuffer body = testing::group_contents(item, testing::tree_count(item) - 1);
    EXPECT_EQ(host::token_diff(testing::first_statement(body), c.output), std::nullopt);
  }
}

TEST_F(CodegenRuleItems, Spans) {
  // The rule is `pub` so that the type begins with a token taken from the input, whose span can be
  // told from the rule's.
  auto g = parse_for_test(grammar_with("pub Digit -> char = digit;"));
  const std::vector<TokenWriter> items = items_of(*g, "Digit");
  ASSERT_EQ(items.size(), 3u);
  const grammar::RuleMap::Entry& entry = g->rule("Digit");
  const SpanId rule_span = entry.body.span;
  const SpanId name_span = g->buf()[entry.name.token].span;
  const SpanId site = SpanId::call_site();
  const host::TokenBuffer type = source::materialize(items[0], g->buf());
  const host::TokenBuffer named = source::materialize(items[1], g->buf());
  const host::TokenBuffer rule = source::materialize(items[2], g->buf());
  // Finds occurrence `nth`, counted from 0. An assertion that returns cannot be used in a lambda
  // with a result, so an absent token is recorded as a failure and index 0 stands in to let the
  // test go on.
  const auto at = [](const host::TokenBuffer& b, std::string_view text, uint32_t nth = 0) {
    std::optional<uint32_t> i = host::find_token(b, text, nth);
    EXPECT_TRUE(i) << text << " in " << source::to_rust_text(b);
    return i.value_or(0);
  };
  EXPECT_EQ(host::span_diff(type, {{.token = 0, .span = g->buf()[entry.body.vis.range.begin].span},
                                   {.token = at(type, "struct"), .span = rule_span},
                                   {.token = at(type, "Digit"), .span = name_span},
                                   {.token = at(type, ";"), .span = site}}),
            std::nullopt);
  // Three kinds of span meet here: the call site for the path before NamedRule, the name's own
  // span for both occurrences of `Digit` (the second is the argument of `__stringify`), and the
  // rule's span for the rest of those listed.
  EXPECT_EQ(host::span_diff(named, {{.token = 0, .span = rule_span},
                                    {.token = at(named, "lor_vex"), .span = site},
                                    {.token = at(named, "NamedRule"), .span = rule_span},
                                    {.token = at(named, "Digit"), .span = name_span},
                                    {.token = at(named, "fn"), .span = rule_span},
                                    {.token = at(named, "self"), .span = rule_span},
                                    {.token = at(named, "__Option"), .span = rule_span},
                                    {.token = at(named, "__Some"), .span = rule_span},
                                    {.token = at(named, "__stringify"), .span = rule_span},
                                    {.token = at(named, "Digit", 1), .span = name_span}}),
            std::nullopt);
  // The runtime paths before the prelude's names resolve at the call site,
  // located at the rule, one span for all of the rule's.
  const SpanId prelude = named[host::TokenIndex{at(named, "lor_vex", 1)}].span;
  // Ends the test if the span is not a derived one, because the next lines ask the table for its
  // derivation. The span was read from the second `lor_vex`, the one before `__Option`; the first
  // stands before NamedRule and has the plain call-site span.
  ASSERT_TRUE(g->spans.is_derived(prelude));
  EXPECT_EQ(g->spans.derived(prelude).kind, host::Derivation::Located);
  // In a Located derivation `first` is the span that names resolve by and `last` the one that
  // gives the position.
  EXPECT_EQ(g->spans.derived(prelude).first, site);
  EXPECT_EQ(g->spans.derived(prelude).last, rule_span);
  for (std::string_view name : {"__Option", "__str", "__Some", "__stringify"}) {
    // A path ends in `lor_vex`, `:`, `:` and then the name, each a token, so three back from the
    // name is the crate identifier. Comparing span ids, not just their meaning, proves that one
    // derived span is shared.
    EXPECT_EQ(named[host::TokenIndex{at(named, name) - 3}].span, prelude) << name;
  }
  // In the signature and the closing error (the last `__Err` and `__Some`;
  // those of the alternative stand at its element).
  const auto last = [&](std::string_view text) {
    // Moves on while a further occurrence exists, so `n` ends as the 0-based number of the last
    // one: with three occurrences, 1 and 2 are found, 3 is not, and n stays 2. For an absent name
    // n stays 0 and the call of `at` reports it.
    uint32_t n = 0;
    while (host::find_token(rule, text, n + 1)) ++n;
    return at(rule, text, n);
  };
  for (std::string_view name : {"__usize", "__Result", "__Err", "__Some"}) {
    EXPECT_EQ(rule[host::TokenIndex{last(name) - 3}].span, prelude) << name;
    EXPECT_EQ(rule[host::TokenIndex{last(name)}].span, rule_span) << name;
  }
  // Taken from the generated `match` and not from the grammar, so the entries below that use it
  // show that the failure statement shares the span of its `match`.
  const SpanId element_span = rule[host::TokenIndex{at(rule, "match")}].span;
  // Occurrences count identifiers of lifetimes and parameters alike, the apostrophe being a token
  // of its own. `input` 4 is the one in `where 'input: 'this`, after the header's two, the
  // parameter and the lifetime in its type; `index` 1 is the parameter, 0 being the lifetime
  // `'index`. A change to the signature shifts these numbers.
  EXPECT_EQ(host::span_diff(rule, {{.token = 0, .span = rule_span},
                                   // the added `'input`, then the one naming the trait
                                   {.token = at(rule, "input"), .span = name_span},
                                   {.token = at(rule, "input") - 1, .span = name_span},
                                   {.token = at(rule, "input", 1), .span = rule_span},
                                   {.token = at(rule, "str"), .span = g->buf()[g->grammar.ty.range.begin].span},
                                   {.token = at(rule, "Output"), .span = rule_span},
                                   {.token = at(rule, "char"), .span = g->buf()[entry.body.ty.range.begin].span},
                                   {.token = at(rule, "allow"), .span = rule_span},
                                   {.token = at(rule, "parse_at"), .span = rule_span},
                                   {.token = at(rule, "self"), .span = rule_span},
                                   {.token = at(rule, "input", 4), .span = rule_span},
                                   {.token = at(rule, "index", 1), .span = rule_span},
                                   {.token = at(rule, "where"), .span = rule_span},
                                   {.token = at(rule, "__before"), .span = rule_span},
                                   {.token = at(rule, "\"min_options: \""), .span = site},
                                   {.token = at(rule, "1usize"), .span = site},
                                   {.token = at(rule, "ExhaustedInput"), .span = rule_span},
                                   // the failure statement stands at the element
                                   {.token = at(rule, "name"), .span = element_span},
                                   {.token = at(rule, "name", 1), .span = element_span},
                                   {.token = at(rule, "name", 2), .span = rule_span}}),
            std::nullopt);
}

// The runtime library path as the manifest names it.
TEST_F(CodegenRuleItems, RenamedRuntime) {
  // The dependency's key, not its package name, decides the path, and the hyphen turns into an
  // underscore: `my-lv` is written `::my_lv`.
  use_manifest(manifest_with("my-lv = { package = \"lor-vex\" }"));
  auto g = parse_for_test(grammar_with("Digit -> char = digit;"));
  const std::vector<TokenWriter> items = items_of(*g, "Digit");
  ASSERT_EQ(items.size(), 3u);
  // The placeholders are expanded first, so that the crate name inside their expansions is
  // replaced as well.
  EXPECT_EQ(host::token_diff(items[1], g->buf(), replace_all(expand_calls(kDigitNamed), "lor_vex", "my_lv")),
            std::nullopt);
  EXPECT_EQ(host::token_diff(items[2], g->buf(), replace_all(expand_calls(kDigitRule), "lor_vex", "my_lv")),
            std::nullopt);
}

// Token `i` of `w` as written, group partners relative to `base` and text
// resolved, for comparing outputs written at different places.
std::string describe(const TokenWriter& w, size_t i, size_t base) {
  // Kind, flags and the raw span id go into every description; the switch adds what the kind
  // carries. Ids can be compared as numbers only between two span tables that grew in the same
  // way.
  const host::OutToken& t = w.tokens()[i];
  std::string d = std::to_string(static_cast<int>(t.kind)) + "/" + std::to_string(t.flags) + " span " +
                  std::to_string(t.span.v) + " ";
  switch (t.kind) {
    case host::OutKind::Ident:
      return d + std::string(w.text(t));
    case host::OutKind::Literal:
      // A Usize literal is described by its two number fields, other literals by their text.
      if (static_cast<host::LiteralForm>(t.flags) != host::LiteralForm::Usize) return d + std::string(w.text(t));
      return d + std::to_string(t.a) + "," + std::to_string(t.b);
    case host::OutKind::Open:
    case host::OutKind::Close:
      // `a` is the partner's index in the whole writer. With base 2, a partner at 9 gives 7, the
      // same as a partner at 7 in a writer whose items start at 0. This works only for groups that
      // open and close at or after `base`.
      return d + std::to_string(t.a - base);
    case host::OutKind::Punct:
    case host::OutKind::Copy:
      return d + std::to_string(t.a);
  }
  return d;
}

// render_rule_items writes inside the group the driver writes into what it
// writes into a writer of its own, token for token and span for span (joins
// included).
TEST_F(CodegenRuleItems, RenderedInPlaceAsAlone) {
  // Between them the rules use a plain output, a mapping with an optional position, generics with
  // a default, fields and a where clause, a fallible mapping, and a tuple output with attributes
  // and visibility.
  const std::string_view rules[] = {
      "Digit -> char = digit;",
      "Pair -> (A, B) from(make) = a, _ c, b : d;",
      "R<'a, T: Clone + 'a, const N: usize = 3> { pub t: T } -> Option<(T, u8)> try_from(f) where T: Copy = "
      "lor_vex::opt(x), y : _ z, y : w;",
      "#[doc = \"d\"] pub(crate) R -> (Option<A>, Option<B>) = a, b : _ x;",
  };
  for (std::string_view rule : rules) {
    SCOPED_TRACE(::testing::Message() << "rule: " << rule);
    // Two parses of one text, so that both span tables grow alike.
    auto alone = parse_for_test(grammar_with(rule));
    auto rendered = parse_for_test(grammar_with(rule));
    const grammar::RuleMap::Entry& entry = rendered->grammar.rules.entries().front();
    TokenWriter want;
    for (const TokenWriter& item : items_of(*alone, grammar::key_of(alone->buf(), entry.name))) {
      want.append(item);
    }
    TokenWriter out;
    out.ident("mod", SpanId::call_site());
    out.open(host::Delim::Brace, SpanId::call_site());
    // Two tokens, `mod` and the opening brace, come before the items, so base is 2 and the items
    // have to line up with `want` from there on.
    const size_t base = out.tokens().size();
    CodegenContext ctx{rendered->buf(), rendered->spans};
    render_rule_items(out, entry.body, entry.name, rendered->grammar.ty, manifest::cr8_name(), ctx);
    // The surrounding group must still be open, and nothing else: rendering neither closes the
    // caller's group nor leaves one of its own.
    EXPECT_EQ(out.open_depth(), 1u);
    // Has to hold before the loop, which indexes both writers up to want's length.
    ASSERT_EQ(out.tokens().size() - base, want.tokens().size());
    for (size_t i = 0; i < want.tokens().size(); ++i) {
      // Stops at the first difference, since one added or dropped token would make nearly all
      // later ones differ too.
      ASSERT_EQ(describe(out, base + i, base), describe(want, i, 0)) << "token " << i;
    }
    // The tokens only prove that the span ids are equal. Comparing the ends of the joins shows
    // that the ids mean the same in both tables; the sizes come first because the loop indexes
    // both.
    ASSERT_EQ(rendered->spans.joins().size(), alone->spans.joins().size());
    for (size_t j = 0; j < rendered->spans.joins().size(); ++j) {
      EXPECT_EQ(rendered->spans.joins()[j].first, alone->spans.joins()[j].first) << "join " << j;
      EXPECT_EQ(rendered->spans.joins()[j].last, alone->spans.joins()[j].last) << "join " << j;
    }
  }
}

TEST_F(CodegenRuleItems, MissingRuntimeIsAPanic) {
  // A valid manifest that has no dependencies at all, so the runtime crate cannot be found in it.
  use_manifest("[package]\nname = \"app\"\n");
  auto g = parse_for_test(grammar_with("Digit -> char = digit;"));
  // items_of has to run inside the callback: it is what looks the runtime path up, and
  // run_reporting turns the panic into an Outcome.
  const host::Outcome o = host::run_reporting([&](TokenWriter&) { items_of(*g, "Digit"); });
  ASSERT_EQ(o.kind, host::Outcome::Kind::Panic);
  // Only the start of the message is fixed here; the detail after the colon is left open.
  EXPECT_TRUE(o.panic.starts_with("lor-vex should be present in `Cargo.toml`: ")) << o.panic;
}

TEST_F(CodegenRuleItems, TypeCountDiagnosticEndsTheInvocation) {
  // `u8` is one type while `a, b` yields two outputs, hence the 1 and the 2 in the message.
  auto g = parse_for_test(grammar_with("R -> u8 = a, b;"));
  const host::Outcome o = host::run_reporting([&](TokenWriter& out) {
    for (const TokenWriter& item : items_of(*g, "R")) out.append(item);
  });
  ASSERT_EQ(o.kind, host::Outcome::Kind::Diagnostics);
  ASSERT_EQ(o.diagnostics.size(), 1u);
  EXPECT_EQ(o.diagnostics[0].message,
            "returned type count does not match options: the output type has 1 type, the alternatives yield 2 outputs");
  // The diagnostic points at the first token of the declared output type, here `u8`, not at the
  // alternative that yields too much.
  EXPECT_EQ(o.diagnostics[0].span, g->buf()[g->rule("R").body.ty.range.begin].span);
}

// The structural check that stands in for re-parsing the output.
// The check of items laid one after another in a writer, inside the group the
// driver writes them into: well-formed items pass, and each malformed shape is
// named.
TEST(CodegenRuleItemsCheck, ItemsInOneWriter) {
  // Stays empty because the items below are written token by token and copy nothing from an input.
  const host::TokenBuffer input;
  const SpanId s = SpanId::call_site();
  const auto type_item = [&](TokenWriter& w) {
    w.ident("struct", s);
    w.ident("R", s);
    w.punct(';', host::Spacing::Alone, s);
  };
  const auto impl_item = [&](TokenWriter& w) {
    w.ident("impl", s);
    w.ident("R", s);
    w.open(host::Delim::Brace, s);
    w.close();
  };
  // Closes the group the items are written into, then opens another.
  const auto closes_outer = [&](TokenWriter& w) {
    // Closing and opening once each brings the depth back to where it was, so comparing the depth
    // before and after the item would not notice this shape. It takes the group of the enclosing
    // `mod` to close, which is why the items are written inside one.
    w.ident("impl", s);
    w.close();
    w.open(host::Delim::Brace, s);
    w.close();
  };
  const auto unclosed = [&](TokenWriter& w) {
    w.ident("impl", s);
    w.open(host::Delim::Brace, s);
  };
  const auto without_struct = [&](TokenWriter& w) {
    w.ident("enum", s);
    w.ident("R", s);
    w.punct(';', host::Spacing::Alone, s);
  };
  const auto impl_without_body = [&](TokenWriter& w) {
    w.ident("impl", s);
    w.ident("R", s);
    w.punct(';', host::Spacing::Alone, s);
  };
  const auto body_without_impl = [&](TokenWriter& w) {
    w.ident("R", s);
    w.open(host::Delim::Brace, s);
    w.close();
  };
  const auto paren_body = [&](TokenWriter& w) {
    w.ident("impl", s);
    w.open(host::Delim::Paren, s);
    w.close();
  };
  const auto nothing = [](TokenWriter&) {};
  const struct {
    std::string_view name;
    // std::function lets lambdas of different types, with and without captures, stand in one
    // array.
    std::function<void(TokenWriter&)> items[3];
    std::string_view message;  // empty: accepted
  } cases[] = {
      {"well formed", {type_item, impl_item, impl_item}, ""},
      {"a group closed that opened before",
       {type_item, impl_item, closes_outer},
       "generated item 3 of the rule has unbalanced groups"},
      {"a group left open", {type_item, impl_item, unclosed}, "generated item 3 of the rule has unbalanced groups"},
      {"no struct",
       {impl_item, impl_item, impl_item},
       "generated item 1 of the rule is no type definition: no `struct`"},
      {"another keyword than struct",
       {without_struct, impl_item, impl_item},
       "generated item 1 of the rule is no type definition: no `struct`"},
      {"impl without body",
       {type_item, impl_without_body, impl_item},
       "generated item 2 of the rule does not end in a brace group"},
      {"body without impl",
       {type_item, impl_item, body_without_impl},
       "generated item 3 of the rule does not start with `impl`"},
      {"parenthesised body",
       {type_item, paren_body, impl_item},
       "generated item 2 of the rule does not end in a brace group"},
      {"empty item", {type_item, nothing, impl_item}, "generated item 2 of the rule is empty"},
  };
  for (const auto& c : cases) {
    TokenWriter out;
    out.ident("mod", s);
    out.open(host::Delim::Brace, s);
    // Item n covers the tokens from starts[n] up to but not including starts[n + 1], so three
    // items need four bounds. They count from the writer's beginning: after `mod {` the
    // well-formed case has 2, 5, 9 and 13. An item that writes nothing has two equal bounds.
    RuleItemBounds at;
    for (size_t n = 0; n < 3; ++n) {
      at.starts[n] = out.tokens().size();
      c.items[n](out);
    }
    at.starts[3] = out.tokens().size();
    const host::Status st = check_rule_items(input, out, at);
    if (c.message.empty()) {
      EXPECT_TRUE(st.ok()) << c.name << ": " << st.error().message;
    } else {
      // Ends the test on an unexpected success, since the next line reads the error.
      ASSERT_FALSE(st.ok()) << c.name;
      EXPECT_EQ(st.error().message, c.message) << c.name;
    }
  }
  // Bounds past the end of the writer.
  TokenWriter out;
  type_item(out);
  impl_item(out);
  impl_item(out);
  RuleItemBounds past;
  // The items take 3, 4 and 4 tokens, so the writer ends at 11. A last bound of 12 is one too far,
  // and the third item, which it closes, is the one named.
  past.starts = {0, 3, 7, 12};
  const host::Status st = check_rule_items(input, out, past);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, "generated item 3 of the rule lies outside the output");
}

}  // namespace
}  // namespace lv::codegen
