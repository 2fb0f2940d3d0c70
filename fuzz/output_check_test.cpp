/*
 * Tests the output check from both sides. The first test builds small outputs by hand, most with a
 * single defect, and compares the start of the message, against one fixed input whose token and
 * span counts the numbers in the table rely on. The second runs the real entries through
 * `host::run_entry` and expects no problem, whatever form their output takes.
 */
#include "output_check.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "define.h"
#include "derive/derive_named.h"
#include "host/testing.h"
#include "manifest/test_tree.h"

namespace lv::fuzz {
namespace {

using host::Delim;
using host::LiteralForm;
using host::OutKind;
using host::OutToken;
using host::SpanId;

// The input `a (b) c`: tokens 0 to 4, spans 0 (the call site) to 6.
struct Input {
  source::Lexed lexed = host::lex_for_test("a (b) c");
  // The result points into `lexed`, so this Input must outlive it. Token 1 is the group's opening
  // and token 3 its Close, which the copy cases below depend on.
  LvInput in() const {
    return LvInput{lexed.tokens.tokens().data(), lexed.tokens.size(), lexed.tokens.arena().data(),
                   lexed.tokens.arena().size(), lexed.map.size()};
  }
};

// An output made by hand: tokens over a text arena, joins, diagnostics.
struct Output {
  std::string text;
  std::vector<OutToken> tokens;
  std::vector<host::SpanJoin> joins;
  std::vector<LvDiagnostic> diagnostics;
  uint32_t kind = LV_TOKENS;
  std::string panic;

  // Appends a token with its fields as given, unchecked, so that broken ones can be made.
  // Returning the object lets calls be chained.
  Output& token(OutKind kind, uint8_t flags, uint32_t span, uint32_t a, uint32_t b) {
    tokens.push_back(OutToken{kind, flags, 0, SpanId{span}, a, b});
    return *this;
  }
  // Appends `s` to the arena and stores its offset and length rather than a pointer, so later
  // growth of `text` does no harm. After `fn`, the name `arg_0` gets offset 2 and length 5.
  Output& named(OutKind kind, uint8_t flags, std::string_view s, uint32_t span = 1) {
    const auto at = static_cast<uint32_t>(text.size());
    text += s;
    return token(kind, flags, span, at, static_cast<uint32_t>(s.size()));
  }
  // Lends pointers to this object's vectors and strings; adding a token or text afterwards can
  // leave them dangling.
  LvOutput view() const {
    return LvOutput{
        kind,         tokens.data(), tokens.size(),      text.data(),        text.size(),
        joins.data(), joins.size(),  diagnostics.data(), diagnostics.size(), LvText{panic.data(), panic.size()},
        nullptr};
  }
};

constexpr uint8_t kText = static_cast<uint8_t>(LiteralForm::Text);
constexpr uint8_t kParen = static_cast<uint8_t>(Delim::Paren);

TEST(OutputProblem, WhatTheHostCannotRebuild) {
  const Input input;
  struct Case {
    const char* name;
    Output out;
    const char* problem;  // the start of the message; nullptr: no problem
  };
  Output group;
  // The Open is token 0 and names 2, the index at which its Close lands after the identifier.
  group.token(OutKind::Open, kParen, 1, 2, 0).named(OutKind::Ident, 0, "x").token(OutKind::Close, kParen, 0, 0, 0);
  Output unclosed;
  unclosed.token(OutKind::Open, kParen, 1, 5, 0);
  Output stray_close;
  stray_close.token(OutKind::Close, kParen, 0, 0, 0);
  Output wrong_partner;
  // The Close is token 1 but the Open names 7, so the problem is reported at the Close, not at the
  // Open.
  wrong_partner.token(OutKind::Open, kParen, 1, 7, 0).token(OutKind::Close, kParen, 0, 0, 0);
  Output joined;
  // The input has spans 0 to 6, so span 7 exists just because of the one join added next. The same
  // token without a join is the case of a span past the table.
  joined.named(OutKind::Ident, 0, "x", 7);
  joined.joins = {host::SpanJoin{SpanId{1}, SpanId{2}}};
  Output self_join;
  // The first join gets id 7 itself, so naming 7 as its first part refers to itself.
  self_join.joins = {host::SpanJoin{SpanId{7}, SpanId{2}}};
  Output panic;
  panic.kind = LV_PANIC;
  panic.panic = "lor-vex: internal error: x";
  Output diagnostic;
  diagnostic.kind = LV_DIAGNOSTICS;
  diagnostic.diagnostics = {LvDiagnostic{LvText{"bad", 3}, 2, nullptr, 0}};
  // Copying `diagnostic` keeps its kind, so the message or the span is the one thing that differs.
  Output silent_diagnostic = diagnostic;
  silent_diagnostic.diagnostics = {LvDiagnostic{LvText{"", 0}, 2, nullptr, 0}};
  Output lost_diagnostic = diagnostic;
  lost_diagnostic.diagnostics = {LvDiagnostic{LvText{"bad", 3}, 99, nullptr, 0}};

  // The chained cases copy their Output into the table, which therefore owns the data that `view`
  // later points to. The copy cases use input tokens 1 and 4, which start trees, then 3, the
  // Close, and 5, one past the end.
  const Case cases[] = {
      {"nothing", Output{}, nullptr},
      {"identifiers, raw ones, keywords",
       Output{}.named(OutKind::Ident, 0, "fn").named(OutKind::Ident, 1, "arg_0").named(OutKind::Ident, 0, "é"),
       nullptr},
      {"a group", group, nullptr},
      {"literals", Output{}.named(OutKind::Literal, kText, "'a'").named(OutKind::Literal, kText, "1.5f32"), nullptr},
      {"copies of token trees", Output{}.token(OutKind::Copy, 0, 0, 1, 0).token(OutKind::Copy, 0, 0, 4, 0), nullptr},
      {"a derived span", joined, nullptr},
      {"a diagnostic", diagnostic, nullptr},
      {"not an identifier", Output{}.named(OutKind::Ident, 0, "a-b"), "output token 0: `a-b` is no identifier"},
      {"an empty identifier", Output{}.named(OutKind::Ident, 0, ""), "output token 0: `` is no identifier"},
      {"a raw self", Output{}.named(OutKind::Ident, 1, "self"), "output token 0: "},
      {"a raw underscore", Output{}.named(OutKind::Ident, 1, "_"), "output token 0: "},
      {"not UTF-8", Output{}.named(OutKind::Ident, 0, "\xff"), "output token 0: "},
      {"no punctuation", Output{}.token(OutKind::Punct, 0, 1, '`', 0), "output token 0: no punctuation character"},
      {"two literals", Output{}.named(OutKind::Literal, kText, "1 2"), "output token 0: `1 2` is not one literal"},
      {"no literal", Output{}.named(OutKind::Literal, kText, "x"), "output token 0: `x` is not one literal"},
      {"a span past the table", Output{}.named(OutKind::Ident, 0, "x", 7), "output token 0: span 7 does not exist"},
      {"a copy past the input", Output{}.token(OutKind::Copy, 0, 0, 5, 0), "output token 0: a copy of input token 5"},
      {"a copy of a close", Output{}.token(OutKind::Copy, 0, 0, 3, 0), "output token 0: a copy of input token 3"},
      {"a group that never closes", unclosed, "output token 0: a group that never closes"},
      {"a close without an open", stray_close, "output token 0: a group closes that was not opened"},
      {"an open naming another close", wrong_partner, "output token 1: its group's opening names another close"},
      {"a join of itself", self_join, "derived span 7 names itself or a later span"},
      {"a panic", panic, "the macro panicked: lor-vex: internal error: x"},
      {"a diagnostic without a message", silent_diagnostic, "a diagnostic without a readable message"},
      {"a diagnostic at no span", lost_diagnostic, "a diagnostic at span 99"},
  };
  for (const Case& c : cases) {
    const LvOutput out = c.out.view();
    const std::optional<std::string> problem = output_problem(input.in(), out);
    if (c.problem == nullptr) {
      EXPECT_EQ(problem, std::nullopt) << c.name;
    } else {
      // ASSERT ends the test here, since the next line dereferences `problem`.
      ASSERT_TRUE(problem) << c.name;
      // Searching backwards from position 0 can match only at the start, so this compares a prefix
      // and leaves the rest of the message free to change.
      EXPECT_EQ(problem->rfind(c.problem, 0), 0u) << c.name << ": " << *problem;
    }
  }
}

// What the entries give for real input passes.
TEST(OutputProblem, RealOutputsPass) {
  // The entries look for the runtime through CARGO_MANIFEST_DIR, so the manifest that declares it
  // must be written and the variable set before any entry runs.
  manifest::TestTree crate;
  crate.write("Cargo.toml", "[package]\nname = \"app\"\n[dependencies]\nlor-vex = \"0.1\"\n");
  manifest::ScopedEnv env("CARGO_MANIFEST_DIR", crate.root.string());
  // Besides well-formed input there is a rule defined twice, a rule without `->` and a derive on a
  // function: what the entries answer to bad input must pass as well.
  struct Case {
    host::MacroBody body;
    const char* input;
  } cases[] = {
      {&lv::define, "pub grammar G<str> { pub A<T> { t: T } -> (char, char) from(|a, b| (a, b)) = 'a', _ 'c', 'b'; }"},
      {&lv::define, "grammar G<str> { A -> char = 'a'; A -> char = 'b'; }"},
      {&lv::define, "grammar G<str> { A char = 'a'; }"},
      {&lv::derive::derive_named, "enum E<'a, T> where T: Copy { A, B(&'a T), C { x: u8 } }"},
      {&lv::derive::derive_named, "fn f() {}"},
  };
  for (const Case& c : cases) {
    const source::Lexed l = host::lex_for_test(c.input);
    // Borrows from `l`, which must live until the output has been checked against it.
    const LvInput in{l.tokens.tokens().data(), l.tokens.size(), l.tokens.arena().data(), l.tokens.arena().size(),
                     l.map.size()};
    LvOutput* out = host::run_entry(&in, c.body);
    // EXPECT rather than ASSERT, so that a failure still reaches `free_output` and the remaining
    // cases run.
    EXPECT_EQ(output_problem(in, *out), std::nullopt) << c.input;
    host::free_output(out);
  }
}

}  // namespace
}  // namespace lv::fuzz
