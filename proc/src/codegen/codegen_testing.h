// Test helpers of the code generator: expected code written with short names,
// a grammar parsed from its `define!` text (grammar_testing.h), the pieces of one rule prepared as
// rule_items.cpp prepares them, a rule's three items one writer each, and a few
// views of generated output (an item without its body, a group's contents).
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/alternatives.h"
#include "codegen/rule_generics.h"
#include "codegen/rule_items.h"
#include "grammar/grammar_testing.h"
#include "grammar/model.h"
#include "manifest/runtime_path.h"
#include "manifest/test_tree.h"
#include "source/print.h"

namespace lv::codegen::testing {

// Expected generated code written with short names: `#Ok`, `#Err`, `#Some`,
// `#None`, `#Option`, `#Result`, `#stringify`, `#prim_str` and `#prim_usize`
// stand for the paths through the runtime library `::lor_vex` that generated
// code writes for them.
inline std::string prelude_paths(std::string text) {
  static constexpr std::string_view kPaths[][2] = {
      {"#Ok", "::lor_vex::__Ok"},
      {"#Err", "::lor_vex::__Err"},
      {"#Some", "::lor_vex::__Some"},
      {"#None", "::lor_vex::__None"},
      {"#Option", "::lor_vex::__Option"},
      {"#Result", "::lor_vex::__Result"},
      {"#stringify", "::lor_vex::__stringify"},
      {"#prim_str", "::lor_vex::__str"},
      {"#prim_usize", "::lor_vex::__usize"},
  };
  for (const auto& [name, path] : kPaths) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + path.size())) {
      text.replace(at, name.size(), path);
    }
  }
  return text;
}

// A one-rule grammar around a rule.
inline std::string grammar_with(std::string_view rule) { return "grammar G<str> { " + std::string(rule) + " }"; }

// `text` with every `name` replaced by `with`.
inline std::string replace_all(std::string text, std::string_view name, std::string_view with) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + with.size())) {
    text.replace(at, name.size(), with);
  }
  return text;
}

// What an element's parse call, an alternative's way out to the next one, and
// a last alternative's error return are in expected text (`#call`, `#leave`,
// `#return`; see expand_calls).
inline constexpr std::string_view kCall = "::lor_vex::Rule::<'input, str>::parse_at(&rule, input, index)";
inline constexpr std::string_view kLeave = "{ (*input, *index) = __before; break 'b; }";
inline constexpr std::string_view kReturn =
    "{ (*input, *index) = __before; return #Err(::lor_vex::ParseError::new(#Some(::lor_vex::Box::new(err)), "
    "rule.name().or(self.name()), *index)) }";

// Expected text with `#call`, `#leave` and `#return` written out, then the
// prelude's short names (prelude_paths).
inline std::string expand_calls(std::string_view text) {
  return prelude_paths(
      replace_all(replace_all(replace_all(std::string(text), "#call", kCall), "#leave", kLeave), "#return", kReturn));
}

using grammar::testing::parse_for_test;
using grammar::testing::ParsedGrammar;

// The pieces that one rule's alternatives read, made as rule_items.cpp makes them,
// with the runtime library path `::lor_vex`. Stays where it is constructed: the
// context refers to its members.
struct RulePieces {
  ParsedGrammar& g;
  const grammar::RuleBody& body;
  manifest::RuntimePath path{"lor_vex"};
  OutputTypes outputs;
  OptionCounts counts;
  std::vector<ArgIdent> args;

  RulePieces(ParsedGrammar& grammar, std::string_view rule)
      : g(grammar),
        body(grammar.rule(rule).body),
        outputs(output_type_list(body.ty)),
        counts(option_counts(body.group)),
        args(make_arg_idents(counts.max, body.span)) {}
  RulePieces(const RulePieces&) = delete;
  RulePieces& operator=(const RulePieces&) = delete;

  AlternativeContext context() const {
    return AlternativeContext{g.lexed.tokens, g.spans, path,       g.grammar.ty, body.map_func,
                              body.span,      args,    counts.min, outputs,      body.ty};
  }
};

// A copy of the top-level token trees of `buf` from `first` (a tree index, not a
// token index) up to, not including, `last`; spans kept.
inline host::TokenBuffer top_level_trees(const host::TokenBuffer& buf, size_t first, size_t last) {
  host::TokenBuffer out;
  size_t tree = 0;
  for (host::TokenIndex i{0}; i.v < buf.size(); i = buf.next_tree(i), ++tree) {
    if (tree < first || tree >= last) continue;
    for (uint32_t t = i.v; t < buf.next_tree(i).v; ++t) {
      out.push_copy(buf, host::TokenIndex{t});
    }
  }
  return out;
}

inline size_t tree_count(const host::TokenBuffer& buf) {
  size_t n = 0;
  for (host::TokenIndex i{0}; i.v < buf.size(); i = buf.next_tree(i)) ++n;
  return n;
}

// The contents of the group that is the `tree`-th top-level token tree of `buf`.
inline host::TokenBuffer group_contents(const host::TokenBuffer& buf, size_t tree) {
  host::TokenIndex i{0};
  for (size_t n = 0; n < tree && i.v < buf.size(); ++n) i = buf.next_tree(i);
  if (i.v >= buf.size() || buf[i].kind != host::TokenKind::Open) throw std::logic_error("group_contents: no group");
  host::TokenBuffer inner;
  const host::TokenIndex close = buf.close_of(i);
  for (uint32_t t = i.v + 1; t < close.v; ++t) {
    inner.push_copy(buf, host::TokenIndex{t});
  }
  return inner;
}

// The top-level token trees of `buf` up to and including the first top-level `;`.
inline host::TokenBuffer first_statement(const host::TokenBuffer& buf) {
  size_t n = 0;
  for (host::TokenIndex i{0}; i.v < buf.size(); i = buf.next_tree(i)) {
    ++n;
    if (buf[i].kind == host::TokenKind::Punct && buf.punct(i) == ';') break;
  }
  return top_level_trees(buf, 0, n);
}

// A generated item without its last token tree (the body of an impl): its
// header, for comparing with the text that an item begins with.
inline host::TokenBuffer header_of(const host::TokenWriter& item, const host::TokenBuffer& input) {
  host::TokenBuffer all = source::materialize(item, input);
  return top_level_trees(all, 0, tree_count(all) - 1);
}

// The three items of the rule `rule` of `g`, one writer each, as the driver
// writes them (render_rule_items) with the runtime library path `path`.
inline std::vector<host::TokenWriter> rule_items(ParsedGrammar& g, std::string_view rule,
                                                 const manifest::RuntimePath& path) {
  const grammar::RuleMap::Entry& entry = g.rule(rule);
  CodegenContext ctx{g.buf(), g.spans};
  host::TokenWriter all;
  const RuleItemBounds at = render_rule_items(all, entry.body, entry.name, g.grammar.ty, path, ctx);
  std::vector<host::TokenWriter> items(3);
  for (size_t k = 0; k < 3; ++k) items[k].append_part(all, at.starts[k], at.starts[k + 1]);
  return items;
}

using manifest::ScopedEnv;

}  // namespace lv::codegen::testing
