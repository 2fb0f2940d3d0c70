/*
 * Tests the mutant generator with fixed token sequences and seeds, with no compiler involved. Most
 * inputs are lexed from short Rust texts, rendered or mutated over their whole range, and the
 * resulting text is lexed again, so the lexer acts as the judge of token identity and delimiter
 * balance. The remaining checks cover repeatability for a seed, distinctness, and the brace depth
 * below which no edit may reach.
 */
#include "mutate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "check.h"
#include "source/lexer.h"

namespace lv::corpus {
namespace {

// A lex error is recorded as a non-fatal failure and yields an empty buffer, so the calling test
// runs on and may report follow-up mismatches.
host::TokenBuffer lex_or_fail(std::string_view text) {
  auto r = source::lex(text);
  if (auto* e = std::get_if<source::LexError>(&r)) {
    ADD_FAILURE() << "lex error in `" << text << "`: " << e->message;
    return host::TokenBuffer{};
  }
  return std::move(std::get<source::Lexed>(r).tokens);
}

host::TokenRange all(const host::TokenBuffer& b) { return {host::TokenIndex{0}, host::TokenIndex{b.size()}}; }

TEST(CorpusMutate, RenderedTextLexesToTheSameTokens) {
  struct Case {
    std::string_view input;
    std::string_view rendered;
  };
  // In the first case `::<` stays in one piece because its punctuation is joint, while the
  // lifetime `'a` is set off by spaces; in the last, `0.1` stays whole as a single token.
  const Case cases[] = {
      {.input = "x::<'a, T>() -> &&y..=z", .rendered = "x ::< 'a , T > ( ) -> && y ..= z"},
      {.input = "a /= b as *const _", .rendered = "a /= b as * const _"},
      {.input = "#[doc = \"d\"] r#type<'static>", .rendered = "# [ doc = \"d\" ] r#type < 'static >"},
      {.input = "|x: &'a [u8]| x.0.1 >>= 2", .rendered = "| x : & 'a [ u8 ] | x . 0.1 >>= 2"},
  };
  for (const Case& k : cases) {
    host::TokenBuffer b = lex_or_fail(k.input);
    std::string text = render_spaced(b, all(b));
    EXPECT_EQ(text, k.rendered) << "input: " << k.input;
    host::TokenBuffer again = lex_or_fail(text);
    EXPECT_EQ(fragment_text(again, all(again)), fragment_text(b, all(b))) << "input: " << k.input;
  }
}

TEST(CorpusMutate, NeverWritesAComment) {
  host::TokenBuffer b;
  b.push_punct('/', host::Spacing::Joint, host::SpanId{1});
  b.push_punct('/', host::Spacing::Joint, host::SpanId{2});
  b.push_punct('*', host::Spacing::Joint, host::SpanId{3});
  b.push_punct('/', host::Spacing::Alone, host::SpanId{4});
  EXPECT_EQ(render_spaced(b, all(b)), "/ / * /");
}

TEST(CorpusMutate, MutantsAreDistinctBalancedAndRepeatable) {
  const std::string_view inputs[] = {
      "Vec<(u8, &'a str)>",
      "match x { Some(y) if y > 0 => y as u64, _ => 0 }",
      "#[repr(C)] pub struct S<T: Clone>(T) where T: Copy;",
  };
  for (std::string_view input : inputs) {
    host::TokenBuffer b = lex_or_fail(input);
    std::vector<std::string> got = mutants(b, all(b), 8, 42, 1);
    EXPECT_EQ(got, mutants(b, all(b), 8, 42, 1)) << "input: " << input;
    EXPECT_NE(got, mutants(b, all(b), 8, 43, 1)) << "input: " << input;
    // A full set is not guaranteed in general: `mutants` gives up after 20 attempts per requested
    // mutant, here 160.
    EXPECT_EQ(got.size(), 8u) << "input: " << input;
    std::string original = render_spaced(b, all(b));
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NE(got[i], original) << "input: " << input;
      EXPECT_EQ(std::count(got.begin(), got.end(), got[i]), 1) << "input: " << input << "\nmutant: " << got[i];
      // Lexing checks the delimiters' balance too.
      auto r = source::lex(got[i]);
      EXPECT_TRUE(std::holds_alternative<source::Lexed>(r)) << "input: " << input << "\nmutant: " << got[i];
    }
  }
}

TEST(CorpusMutate, LeavesDeepBraceGroupsAlone) {
  struct Case {
    std::string_view input;
    uint32_t max_brace_depth;
    std::string_view kept;  // a group that no edit may enter (one may delete it whole)
  };
  // Depth counts enclosing braces: `{ N + 1 }` lies within the struct's body, so its contents are
  // at depth 2 and a limit of 1 excludes them.
  const Case cases[] = {
      {.input = "if a { b + c } else { d }", .max_brace_depth = 0, .kept = "{ b + c }"},
      {.input = "struct S { a: [u8; { N + 1 }], b: u8 }", .max_brace_depth = 1, .kept = "{ N + 1 }"},
  };
  for (const Case& k : cases) {
    host::TokenBuffer b = lex_or_fail(k.input);
    host::TokenBuffer kept = lex_or_fail(k.kept);
    std::string kept_text = render_spaced(kept, all(kept));
    // An edit outside the group keeps it; deleting it, or a group around it,
    // takes a `{` away; an edit inside would keep the braces and change it.
    auto braces = [](const std::string& t) { return std::count(t.begin(), t.end(), '{'); };
    // No edit inserts or repeats a brace, so a lower count can only come from deleting a whole
    // group.
    const auto original_braces = braces(render_spaced(b, all(b)));
    std::vector<std::string> got = mutants(b, all(b), 40, 7, k.max_brace_depth);
    // Keeps the loop below from passing on an empty or tiny set; duplicates and inapplicable edits
    // may leave fewer than the 40 requested.
    EXPECT_GE(got.size(), 10u) << "input: " << k.input;
    for (const std::string& m : got) {
      EXPECT_TRUE(m.find(kept_text) != std::string::npos || braces(m) < original_braces)
          << "input: " << k.input << "\nmutant: " << m;
    }
  }
}

}  // namespace
}  // namespace lv::corpus
