// The traced expansion (lor-vex's feature `trace`) against the plain one: the
// same module with every `parse_at` body run through the runtime's trace, and the
// same errors.
#include "codegen/traced_body.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "define.h"
#include "host/diagnostic.h"
#include "host/outcome.h"
#include "host/testing.h"
#include "manifest/test_tree.h"
#include "source/print.h"

namespace lv::codegen {
namespace {

using host::Outcome;
using host::SpanId;
using host::TokenBuffer;
using host::TokenIndex;

using Driver = void (*)(const TokenBuffer&, host::SpanTable&, host::TokenWriter&);

struct Expansion {
  source::Lexed in;
  host::SpanTable spans;
  Outcome outcome;
  TokenBuffer tokens;  // the output as plain tokens, for Tokens and ReadErrors
};

std::unique_ptr<Expansion> expand_with(Driver driver, std::string_view text) {
  auto e = std::make_unique<Expansion>();
  e->in = host::lex_for_test(text);
  e->spans = host::SpanTable(e->in.map.size());
  e->outcome = host::run_reporting([&](host::TokenWriter& out) { driver(e->in.tokens, e->spans, out); });
  if (e->outcome.kind == Outcome::Kind::Tokens || e->outcome.kind == Outcome::Kind::ReadErrors) {
    e->tokens = source::materialize(e->outcome.tokens, e->in.tokens);
  }
  return e;
}

// A crate that depends on the runtime under its own name, as the manifest lookup
// sees it for the scope.
class TracedDefine : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.write("Cargo.toml", "[package]\nname = \"app\"\n[dependencies]\nlor-vex = \"0.1\"\n");
    env_.emplace("CARGO_MANIFEST_DIR", tree_.root.string());
  }

 private:
  manifest::TestTree tree_;
  std::optional<manifest::ScopedEnv> env_;
};

// The wrapper around a traced body, with the call-site span on the runtime
// path (the one before `__Result` resolves at the call site, located at the
// rule, as in the signature) and the rule's span everywhere else; `body` goes
// inside the closure.
constexpr std::string_view kWrapper =
    "::lor_vex::__trace_rule(self, input, index,"
    " |input, index| -> ::lor_vex::__Result<Self::Output, ::lor_vex::ParseError> {})";

// The untraced module `plain` with the body of every `parse_at` wrapped as a
// traced body is: the tokens of kWrapper, spanned with the body group's span,
// around the body's own tokens.
TokenBuffer wrap_every_body(const TokenBuffer& plain) {
  const source::Lexed wrapper = host::lex_for_test(kWrapper);
  const TokenBuffer& w = wrapper.tokens;
  // The last two tokens close the closure's body and the call.
  const uint32_t closure_open = w.size() - 3;
  TokenBuffer out;
  bool in_signature = false;
  // The span of the runtime path before `__Result` in the last signature.
  SpanId prelude = SpanId::call_site();
  for (TokenIndex i{0}; i.v < plain.size(); ++i.v) {
    out.push_copy(plain, i);
    const host::Token& t = plain[i];
    if (t.kind == host::TokenKind::Ident && plain.text(i) == "__Result" && i.v >= 3) {
      prelude = plain[TokenIndex{i.v - 3}].span;
    }
    if (t.kind == host::TokenKind::Ident && plain.text(i) == "parse_at") in_signature = true;
    if (!in_signature || t.kind != host::TokenKind::Open || plain.delim(i) != host::Delim::Brace) continue;
    // The body of `parse_at`: its tokens inside the wrapper.
    in_signature = false;
    const SpanId rule_span = t.span;
    const auto is_path = [&](uint32_t k) {
      return k < w.size() && w[TokenIndex{k}].kind == host::TokenKind::Ident && w.text(TokenIndex{k}) == "lor_vex";
    };
    // `lor_vex` and the `::` before it: the call site, but before `__Result`
    // the span of the rule's other paths to the prelude's names.
    const auto path_span = [&](uint32_t ident) {
      const TokenIndex name{ident + 3};
      return name.v < w.size() && w.text(name) == "__Result" ? prelude : SpanId::call_site();
    };
    const auto spanned = [&](TokenIndex k) {
      for (uint32_t d = 0; d < 3; ++d) {
        if (is_path(k.v + d)) return path_span(k.v + d);
      }
      return rule_span;
    };
    const auto push_wrapper = [&](uint32_t from, uint32_t to) {
      for (TokenIndex k{from}; k.v < to; ++k.v) {
        out.push_copy(w, k, spanned(k));
      }
    };
    push_wrapper(0, closure_open + 1);
    const TokenIndex close = plain.close_of(i);
    for (TokenIndex k{i.v + 1}; k.v < close.v; ++k.v) out.push_copy(plain, k);
    push_wrapper(closure_open + 1, w.size());
    i = TokenIndex{close.v - 1};
  }
  return out;
}

// Rules of every shape the body depends on: alternatives, a mapping, a fallible
// mapping, optional positions, generics, fields and a where clause, a raw name,
// an element that names an earlier output.
constexpr std::string_view kGrammar =
    "pub grammar G<str> {\n"
    "  Digit -> char = '0'..='9';\n"
    "  pub Pair -> (A, B) from(make) = a, _ c, b : d;\n"
    "  Num -> u32 try_from(|s: &str| s.parse::<u32>()) = lor_vex::recognize(lor_vex::many1(Digit));\n"
    "  pub(crate) R<'a, T: Clone + 'a, const N: usize> { pub t: T } -> (Option<T>, Option<u8>) where T: Copy\n"
    "      = lor_vex::opt(x), y : _ z;\n"
    "  r#Raw -> () = _ Digit, _ lor_vex::many0(Pair);\n"
    "  Echo -> (char, char) = Digit, arg_0;\n"
    "}";

TEST_F(TracedDefine, WrapsEveryBodyAndChangesNothingElse) {
  auto plain = expand_with(&define, kGrammar);
  auto traced = expand_with(&define_traced, kGrammar);
  ASSERT_EQ(plain->outcome.kind, Outcome::Kind::Tokens) << plain->outcome.panic;
  ASSERT_EQ(traced->outcome.kind, Outcome::Kind::Tokens) << traced->outcome.panic;
  const TokenBuffer want = wrap_every_body(plain->tokens);
  EXPECT_EQ(host::token_diff(traced->tokens, want), std::nullopt);
  // Span for span: the body keeps every span it had (element spans, joins
  // included), the wrapper has the rule's.
  EXPECT_EQ(host::to_span_text(traced->tokens), host::to_span_text(want));
  EXPECT_EQ(traced->spans.joins().size(), plain->spans.joins().size());
  // One wrapper per rule.
  EXPECT_TRUE(host::find_token(traced->tokens, "__trace_rule", 5));
  EXPECT_FALSE(host::find_token(traced->tokens, "__trace_rule", 6));
  EXPECT_FALSE(host::find_token(plain->tokens, "__trace_rule"));
}

// Errors do not depend on the feature: read errors, diagnostics and panics are
// the plain expansion's, token for token.
TEST_F(TracedDefine, ErrorsAreThePlainExpansions) {
  const std::string_view inputs[] = {
      "grammar G<str> { R -> u8 = ; }",
      "grammar G<str> { a -> u8 = x; a -> u8 = y; }",
      "grammar G<str> { ok -> u8 = x; bad -> u8 = a, b; }",
      "grammar G<str> { A -> () = _ B, _ 'x'; B -> () = _ A : _ 'y'; }",
      "grammar G<str> {} extra",
  };
  for (std::string_view input : inputs) {
    SCOPED_TRACE(::testing::Message() << "input: " << input);
    auto plain = expand_with(&define, input);
    auto traced = expand_with(&define_traced, input);
    ASSERT_NE(plain->outcome.kind, Outcome::Kind::Tokens);
    EXPECT_EQ(traced->outcome.kind, plain->outcome.kind);
    ASSERT_EQ(traced->outcome.diagnostics.size(), plain->outcome.diagnostics.size());
    for (size_t d = 0; d < plain->outcome.diagnostics.size(); ++d) {
      EXPECT_EQ(traced->outcome.diagnostics[d].message, plain->outcome.diagnostics[d].message);
      EXPECT_EQ(traced->outcome.diagnostics[d].span, plain->outcome.diagnostics[d].span);
    }
    const TokenBuffer plain_out = source::materialize(plain->outcome.tokens, plain->in.tokens);
    const TokenBuffer traced_out = source::materialize(traced->outcome.tokens, traced->in.tokens);
    EXPECT_EQ(host::token_diff(traced_out, plain_out), std::nullopt);
    EXPECT_EQ(host::to_span_text(traced_out), host::to_span_text(plain_out));
  }
}

TEST(TracedDefineRuntime, AMissingRuntimeIsThePlainPanic) {
  manifest::TestTree no_runtime;
  no_runtime.write("Cargo.toml", "[package]\nname = \"app\"\n");
  manifest::ScopedEnv env("CARGO_MANIFEST_DIR", no_runtime.root.string());
  auto plain = expand_with(&define, "grammar G<str> { R -> u8 = x; }");
  auto traced = expand_with(&define_traced, "grammar G<str> { R -> u8 = x; }");
  ASSERT_EQ(plain->outcome.kind, Outcome::Kind::Panic);
  EXPECT_EQ(traced->outcome.kind, Outcome::Kind::Panic);
  EXPECT_EQ(traced->outcome.panic, plain->outcome.panic);
}

}  // namespace
}  // namespace lv::codegen
