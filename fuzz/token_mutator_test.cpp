#include "token_mutator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "define.h"
#include "extract.h"
#include "host/diagnostic.h"
#include "host/outcome.h"
#include "manifest/test_tree.h"
#include "source/lexer.h"
#include "source/print.h"

namespace lv::fuzz {
namespace {

namespace fs = std::filesystem;

std::optional<source::Lexed> lexed(std::string_view text) {
  auto r = source::lex(text);
  if (!std::holds_alternative<source::Lexed>(r)) return std::nullopt;
  return std::move(std::get<source::Lexed>(r));
}

// The inputs of the invocations in the fixtures and examples, as the seed
// corpus holds them.
std::vector<std::string> seed_inputs(expand::MacroKind kind) {
  std::vector<std::string> out;
  for (const char* dir : {"tests/fixtures", "runtime/examples"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(LORVEX_SOURCE_DIR) / dir)) {
      if (entry.path().extension() != ".rs") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::optional<source::Lexed> file = lexed(std::string(std::istreambuf_iterator<char>(in), {}));
      if (!file) continue;
      for (const expand::Invocation& inv : expand::find_invocations(file->tokens)) {
        if (inv.kind == kind) out.push_back(source::to_rust_text(inv.input));
      }
    }
  }
  return out;
}

// Every mutant of every seed lexes, fits and differs from its seed; the same
// seed gives the same mutant.
TEST(MutateTokens, MutantsLexFitAndDiffer) {
  for (expand::MacroKind kind : {expand::MacroKind::Define, expand::MacroKind::DeriveNamed}) {
    const std::vector<std::string> seeds = seed_inputs(kind);
    ASSERT_FALSE(seeds.empty());
    size_t made = 0, tried = 0;
    for (size_t s = 0; s < seeds.size(); ++s) {
      const std::string& donor = seeds[(s + 1) % seeds.size()];
      for (uint64_t seed = 0; seed < 40; ++seed) {
        const size_t max_size = seeds[s].size() + 64;
        ++tried;
        std::optional<std::string> m = mutate_tokens(seeds[s], donor, seed, max_size);
        if (!m) continue;
        ++made;
        EXPECT_TRUE(lexed(*m).has_value()) << "seed text: " << seeds[s] << "\nmutant: " << *m;
        EXPECT_LE(m->size(), max_size);
        EXPECT_NE(*m, seeds[s]);
        EXPECT_EQ(mutate_tokens(seeds[s], donor, seed, max_size), m);
      }
    }
    // Edits that do not apply are retried: nearly every call gives a mutant.
    EXPECT_GT(made * 10, tried * 9) << made << " of " << tried;
  }
}

TEST(MutateTokens, InputThatDoesNotLexOrCannotFit) {
  EXPECT_EQ(mutate_tokens("\"unterminated", "", 1, 100), std::nullopt);
  EXPECT_EQ(cross_tokens("a ( b", "c", 1, 100), std::nullopt);
  // Longer than allowed: trees are cut away until it fits.
  const std::string long_text = "grammar G<str> { R -> u8 = a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p; }";
  for (uint64_t seed = 0; seed < 20; ++seed) {
    std::optional<std::string> m = mutate_tokens(long_text, "", seed, 30);
    if (m) {
      EXPECT_LE(m->size(), 30u) << *m;
    }
  }
}

// Cross-over puts a tree of the donor in: the mutant holds a token that only
// the donor has.
TEST(CrossTokens, SplicesTheDonorsTrees) {
  size_t spliced = 0;
  for (uint64_t seed = 0; seed < 50; ++seed) {
    std::optional<std::string> m = cross_tokens("grammar G<str> { R -> u8 = a; }", "zebra", seed, 200);
    ASSERT_TRUE(m) << seed;
    EXPECT_TRUE(lexed(*m).has_value()) << *m;
    if (m->find("zebra") != std::string::npos) ++spliced;
  }
  EXPECT_EQ(spliced, 50u);
}

// The point of the mutator: mutants of a grammar reach the macro and come out
// every way a grammar can: expanded, unreadable, or a diagnostic.
TEST(MutateTokens, MutantsReachTheMacro) {
  manifest::TestTree crate;
  crate.write("Cargo.toml", "[package]\nname = \"app\"\n[dependencies]\nlor-vex = \"0.1\"\n");
  manifest::ScopedEnv env("CARGO_MANIFEST_DIR", crate.root.string());
  // A grammar that expands, and one with more outputs than its type has
  // positions (a diagnostic).
  const std::string grammars[] = {
      "pub grammar G<str> { pub A -> char = 'a' : 'b'; B -> (char, char) from(|a, b| (a, b)) = A, A; }",
      "grammar G<str> { A -> char = 'a', 'b'; B -> u8 = x; }",
  };
  std::set<host::Outcome::Kind> kinds;
  for (uint64_t seed = 0; seed < 300; ++seed) {
    std::optional<std::string> m = mutate_tokens(grammars[seed % 2], "", seed, 400);
    ASSERT_TRUE(m);
    std::optional<source::Lexed> in = lexed(*m);
    ASSERT_TRUE(in);
    host::SpanTable spans(in->map.size());
    kinds.insert(host::run_reporting([&](host::TokenWriter& out) { define(in->tokens, spans, out); }).kind);
  }
  EXPECT_TRUE(kinds.count(host::Outcome::Kind::Tokens));
  EXPECT_TRUE(kinds.count(host::Outcome::Kind::ReadErrors));
  EXPECT_TRUE(kinds.count(host::Outcome::Kind::Diagnostics));
  EXPECT_FALSE(kinds.count(host::Outcome::Kind::Panic));
}

}  // namespace
}  // namespace lv::fuzz
