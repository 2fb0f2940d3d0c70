#include "define.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codegen/rule_items.h"
#include "grammar/parser.h"
#include "host/compile_error.h"
#include "host/diagnostic.h"
#include "host/outcome.h"
#include "host/testing.h"
#include "manifest/test_tree.h"
#include "source/print.h"

namespace lv {
namespace {

using host::Outcome;
using host::SpanId;
using host::TokenIndex;

// Points CARGO_MANIFEST_DIR at a directory for the scope (nullopt: unsets it)
// and puts the previous value back.
struct ManifestDir : manifest::ScopedEnv {
  explicit ManifestDir(const std::optional<std::string>& dir) : manifest::ScopedEnv("CARGO_MANIFEST_DIR", dir) {}
};

// A crate that depends on the runtime under `key`.
struct Crate {
  manifest::TestTree tree;
  explicit Crate(std::string_view dependency) {
    tree.write("Cargo.toml", "[package]\nname = \"app\"\n[dependencies]\n" + std::string(dependency) + "\n");
  }
};

struct Expansion {
  source::Lexed in;
  host::SpanTable spans;
  Outcome outcome;
  // The output as plain tokens (copies resolved); empty unless Kind::Tokens or
  // Kind::ReadErrors.
  host::TokenBuffer tokens;
};

std::unique_ptr<Expansion> expand(std::string_view text) {
  auto e = std::make_unique<Expansion>();
  e->in = host::lex_for_test(text);
  e->spans = host::SpanTable(e->in.map.size());
  e->outcome = host::run_reporting([&](host::TokenWriter& out) { define(e->in.tokens, e->spans, out); }, &e->spans);
  if (e->outcome.kind == Outcome::Kind::Tokens || e->outcome.kind == Outcome::Kind::ReadErrors)
    e->tokens = source::materialize(e->outcome.tokens, e->in.tokens);
  return e;
}

constexpr std::string_view kImports =
    "#![allow(unused_imports)] #![allow(clippy::double_parens, clippy::redundant_closure_call)] use super::*; use "
    "::lor_vex::NamedRule as _;";

struct ModuleCase {
  std::string_view input;
  std::string expected;
};

TEST(Define, ModuleOfAGrammarWithoutRules) {
  const std::string body = "{ " + std::string(kImports) + " }";
  const ModuleCase cases[] = {
      {.input = "grammar G<str> {}", .expected = "#[allow(non_snake_case)] mod G " + body},
      // Outer attributes first, as written; doc comments as attributes.
      {.input = "/// Docs.\n#[cfg(test)] grammar G<str> {}",
       .expected = "#[doc = \" Docs.\"] #[cfg(test)] #[allow(non_snake_case)] mod G " + body},
      // The visibility stands before `mod`.
      {.input = "pub grammar G<[u8]> {}", .expected = "#[allow(non_snake_case)] pub mod G " + body},
      {.input = "#[a] pub(crate) grammar r#G<str> {}",
       .expected = "#[a] #[allow(non_snake_case)] pub(crate) mod r#G " + body},
      {.input = "pub(in crate::x) grammar G<str> {}",
       .expected = "#[allow(non_snake_case)] pub(in crate::x) mod G " + body},
  };
  Crate crate("lor-vex = \"0.1\"");
  ManifestDir dir(crate.tree.root.string());
  for (const ModuleCase& k : cases) {
    auto e = expand(k.input);
    ASSERT_EQ(e->outcome.kind, Outcome::Kind::Tokens) << "input: " << k.input << "\npanic: " << e->outcome.panic;
    EXPECT_EQ(host::token_diff(e->tokens, k.expected), std::nullopt) << "input: " << k.input;

    // Copied pieces keep the user's spans, everything else has the call site.
    std::optional<uint32_t> mod = host::find_token(e->tokens, "mod");
    ASSERT_TRUE(mod) << "input: " << k.input;
    const TokenIndex name{*mod + 1};
    std::optional<uint32_t> user_name = host::find_token(e->in.tokens, source::token_text(e->tokens, name));
    ASSERT_TRUE(user_name) << "input: " << k.input;
    EXPECT_EQ(e->tokens[name].span, e->in.tokens[TokenIndex{*user_name}].span) << "input: " << k.input;
    std::optional<uint32_t> allow = host::find_token(e->tokens, "non_snake_case");
    ASSERT_TRUE(allow) << "input: " << k.input;
    // From the `#` of `#[allow(non_snake_case)]` to its `]`: the fresh tokens.
    EXPECT_EQ(host::uniform_span_diff(e->tokens, *allow - 4, *allow + 3, SpanId::call_site()), std::nullopt)
        << "input: " << k.input;
    EXPECT_EQ(host::uniform_span_diff(e->tokens, *mod, *mod + 1, SpanId::call_site()), std::nullopt)
        << "input: " << k.input;
    EXPECT_EQ(host::uniform_span_diff(e->tokens, name.v + 1, e->tokens.size(), SpanId::call_site()), std::nullopt)
        << "input: " << k.input;
  }
}

TEST(Define, ImportNamesTheRuntimeAsTheManifestDeclaresIt) {
  Crate crate("my-lv = { package = \"lor-vex\", version = \"0.1\" }");
  ManifestDir dir(crate.tree.root.string());
  auto e = expand("grammar G<str> {}");
  ASSERT_EQ(e->outcome.kind, Outcome::Kind::Tokens) << e->outcome.panic;
  EXPECT_EQ(host::token_diff(e->tokens,
                             "#[allow(non_snake_case)] mod G { #![allow(unused_imports)] "
                             "#![allow(clippy::double_parens, clippy::redundant_closure_call)] use super::*; use "
                             "::my_lv::NamedRule as _; }"),
            std::nullopt);
}

struct SyntaxErrorCase {
  std::string_view input;
  std::string_view message;
};

// A syntax error is the compile-error form and nothing else, whether or not the
// runtime could be found: the manifest is not looked at.
TEST(Define, SyntaxErrorIsTheWholeOutputAndSkipsTheRuntimeLookup) {
  const SyntaxErrorCase cases[] = {
      {.input = "", .message = "unexpected end of input, expected `grammar`"},
      {.input = "grammar G<str> {} extra", .message = "unexpected token"},
      {.input = "grammar G<str> { a -> u8 = ; }", .message = "expected an expression"},
      {.input = "grammar G<str> { a -> u8 from(x, y) = z; }", .message = "unexpected token, expected `)`"},
  };
  Crate good("lor-vex = \"0.1\"");
  manifest::TestTree no_manifest;
  for (const std::optional<std::string>& manifest :
       {std::optional<std::string>(good.tree.root.string()), std::optional<std::string>(no_manifest.root.string()),
        std::optional<std::string>()}) {
    ManifestDir dir(manifest);
    for (const SyntaxErrorCase& k : cases) {
      SCOPED_TRACE(testing::Message() << "input: " << k.input << "\nmanifest dir: " << manifest.value_or("(unset)"));
      auto e = expand(k.input);
      ASSERT_EQ(e->outcome.kind, Outcome::Kind::ReadErrors) << e->outcome.panic;
      EXPECT_TRUE(e->outcome.diagnostics.empty());

      // The parser's own error, rendered by the one compile-error writer.
      host::ParseContext ctx;
      host::SpanTable spans(e->in.map.size());
      host::Cursor c = host::Cursor::whole(e->in.tokens, ctx);
      host::Result<grammar::Grammar> g = grammar::parse_grammar(c, spans);
      ASSERT_FALSE(g.ok());
      EXPECT_EQ(g.error().message, k.message);
      ASSERT_EQ(e->outcome.read_errors.size(), 1u);
      EXPECT_EQ(e->outcome.read_errors[0].message, k.message);
      EXPECT_EQ(e->outcome.read_errors[0].start, g.error().start);
      host::TokenWriter want;
      host::render_compile_error(want, &spans, g.error());
      const host::TokenBuffer expected = source::materialize(want, e->in.tokens);
      EXPECT_EQ(host::token_diff(e->tokens, expected), std::nullopt);
      EXPECT_EQ(host::token_diff(e->tokens, "::core::compile_error!{\"" + std::string(k.message) + "\"}"),
                std::nullopt);
      // `::core` resolves at the call site, located at the error's start.
      // An error at the call site itself needs no derived span.
      const host::SpanId root = e->tokens[host::TokenIndex{0}].span;
      if (g.error().start == host::SpanId::call_site()) {
        EXPECT_EQ(root, host::SpanId::call_site());
      } else {
        ASSERT_TRUE(e->spans.is_derived(root));
        EXPECT_EQ(e->spans.derived(root).kind, host::Derivation::Located);
        EXPECT_EQ(e->spans.derived(root).last, g.error().start);
      }
      EXPECT_EQ(host::uniform_span_diff(e->tokens, 0, 3, root), std::nullopt);
      EXPECT_EQ(host::uniform_span_diff(e->tokens, 3, 5, g.error().start), std::nullopt);
      EXPECT_EQ(host::uniform_span_diff(e->tokens, 5, e->tokens.size(), g.error().end), std::nullopt);
    }
  }
}

TEST(Define, MissingRuntimeIsAPanicAfterASuccessfulParse) {
  manifest::TestTree no_manifest;
  for (const std::optional<std::string>& manifest :
       {std::optional<std::string>(no_manifest.root.string()), std::optional<std::string>()}) {
    ManifestDir dir(manifest);
    auto e = expand("grammar G<str> {}");
    EXPECT_EQ(e->outcome.kind, Outcome::Kind::Panic) << "manifest dir: " << manifest.value_or("(unset)");
    EXPECT_TRUE(e->outcome.panic.starts_with("lor-vex should be present in `Cargo.toml`: "))
        << "manifest dir: " << manifest.value_or("(unset)") << "\npanic: " << e->outcome.panic;
    EXPECT_TRUE(e->outcome.tokens.empty());
  }
}

// A duplicate rule is found while parsing: the diagnostic and no module, before
// the runtime is looked up.
TEST(Define, DuplicateRuleIsADiagnosticAndNoModule) {
  manifest::TestTree no_manifest;
  ManifestDir dir(no_manifest.root.string());
  auto e = expand("grammar G<str> {\na -> u8 = x;\nb -> u8 = y;\na -> u8 = z;\n}");
  ASSERT_EQ(e->outcome.kind, Outcome::Kind::Diagnostics) << e->outcome.panic;
  ASSERT_EQ(e->outcome.diagnostics.size(), 1u);
  EXPECT_EQ(e->outcome.diagnostics[0].message, "cannot have duplicate rules");
  // The fallback rendering holds the error and its note, and no module.
  EXPECT_EQ(host::token_diff(e->outcome.tokens, e->in.tokens,
                             "::core::compile_error!{\"cannot have duplicate rules\"} "
                             "::core::compile_error!{\"note: first definition of rule here\"}"),
            std::nullopt);
}

// The plain tokens [begin, end) of `buf` (flat indices, whole groups) as a buffer
// of their own, spans kept.
host::TokenBuffer slice(const host::TokenBuffer& buf, uint32_t begin, uint32_t end) {
  host::TokenBuffer out;
  for (uint32_t i = begin; i < end; ++i) out.push_copy(buf, TokenIndex{i});
  return out;
}

// Inside the module, after the imports, come the items of each rule
// (render_rule_items), rule after rule in definition order.
TEST(Define, ModuleHoldsEveryRulesItemsInDefinitionOrder) {
  Crate crate("lor-vex = \"0.1\"");
  ManifestDir dir(crate.tree.root.string());
  const std::string_view input =
      "pub grammar G<str> {\n  b -> u8 = x;\n  pub a<T> { f: T } -> (u16, u8) from(f) = _ y, z : w;\n  c -> () = q;\n}";
  auto e = expand(input);
  ASSERT_EQ(e->outcome.kind, Outcome::Kind::Tokens) << e->outcome.panic;

  // The same calls on a parse of its own: with the same order of span joins,
  // the derived span ids agree too.
  host::SpanTable spans(e->in.map.size());
  host::TokenWriter want;
  host::Outcome o = host::run_reporting([&](host::TokenWriter&) {
    host::ParseContext ctx;
    host::Cursor c = host::Cursor::whole(e->in.tokens, ctx);
    host::Result<grammar::Grammar> g = grammar::parse_grammar(c, spans);
    ASSERT_TRUE(g.ok());
    codegen::CodegenContext cg{e->in.tokens, spans};
    const manifest::RuntimePath path = manifest::cr8_name();
    for (const grammar::RuleMap::Entry& entry : g.value().rules.entries()) {
      (void)codegen::render_rule_items(want, entry.body, entry.name, g.value().ty, path, cg);
    }
  });
  ASSERT_EQ(o.kind, Outcome::Kind::Tokens) << o.panic;
  const host::TokenBuffer items = source::materialize(want, e->in.tokens);

  std::optional<uint32_t> named_rule = host::find_token(e->tokens, "NamedRule");
  ASSERT_TRUE(named_rule);
  // `NamedRule as _ ;`, then the items, then the module's `}`.
  const host::TokenBuffer got = slice(e->tokens, *named_rule + 4, e->tokens.size() - 1);
  EXPECT_EQ(host::token_diff(got, items), std::nullopt);
  EXPECT_EQ(host::to_span_text(got), host::to_span_text(items));
  EXPECT_EQ(e->spans.joins().size(), spans.joins().size());

  // Definition order, not name order.
  for (uint32_t n = 0; n < 3; ++n) {
    std::optional<uint32_t> kw = host::find_token(got, "struct", n);
    ASSERT_TRUE(kw) << n;
    EXPECT_EQ(source::token_text(got, TokenIndex{*kw + 1}), std::string(1, "bac"[n])) << n;
  }
  EXPECT_EQ(host::find_token(got, "struct", 3), std::nullopt);
}

// An error that code generation reports ends the invocation: its diagnostic and
// no module, not even the rules before it.
TEST(Define, CodegenDiagnosticLeavesNoModule) {
  Crate crate("lor-vex = \"0.1\"");
  ManifestDir dir(crate.tree.root.string());
  auto e = expand("grammar G<str> { ok -> u8 = x; bad -> u8 = a, b; }");
  ASSERT_EQ(e->outcome.kind, Outcome::Kind::Diagnostics) << e->outcome.panic;
  ASSERT_EQ(e->outcome.diagnostics.size(), 1u);
  const std::string message =
      "returned type count does not match options: the output type has 1 type, the alternatives yield 2 outputs";
  EXPECT_EQ(e->outcome.diagnostics[0].message, message);
  EXPECT_EQ(host::token_diff(e->outcome.tokens, e->in.tokens, "::core::compile_error!{\"" + message + "\"}"),
            std::nullopt);
}

}  // namespace
}  // namespace lv
