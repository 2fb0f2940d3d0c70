/*
 * Runs the derive on small Rust items and checks the kind of outcome, the tokens and their spans.
 * Each test goes through `derive`, which lexes the item, points CARGO_MANIFEST_DIR at a test tree
 * and keeps input, span table and outcome together. That grouping matters because the output is
 * read against the input tokens, and derived spans are looked up in the table the run filled.
 * Readable items must end as Tokens, unreadable ones as ReadErrors, and a manifest without the
 * runtime as Panic.
 */
#include "derive/derive_named.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/diagnostic.h"
#include "host/outcome.h"
#include "host/spans.h"
#include "host/testing.h"
#include "manifest/test_tree.h"
#include "source/lexer.h"
#include "source/print.h"

namespace lv::derive {
namespace {

using host::SpanId;

// Runs the derive on `item` with the crate being compiled described by
// `manifest` (none: a directory without a manifest).
struct Derived {
  // Kept for the checks: `token_diff` and `materialize` take these tokens beside the outcome's,
  // and expected spans are read from them.
  source::Lexed in;
  host::SpanTable spans;
  host::Outcome outcome;
};

// The manifest directory and the environment variable last until this returns, so the whole run
// sees them. A test must not expect to resolve the runtime path again from the returned value.
Derived derive(std::string_view item, std::optional<std::string_view> manifest) {
  manifest::TestTree tree;
  if (manifest) tree.write("Cargo.toml", *manifest);
  // Declared after `tree`, so it is destroyed first, while the directory object it was built from
  // still exists.
  manifest::ScopedEnv env("CARGO_MANIFEST_DIR", tree.root.string());
  Derived d{host::lex_for_test(item), host::SpanTable(), {}};
  // The table's size comes from the lexed map, so the empty placeholder is replaced here, before
  // the run starts deriving spans from it.
  d.spans = host::SpanTable(d.in.map.size());
  // The derive and the reporting wrapper get the same table. Spans made for a compile error can
  // therefore be resolved through `d.spans` afterwards.
  d.outcome = host::run_reporting([&](host::TokenWriter& out) { derive_named(d.in.tokens, d.spans, out); }, &d.spans);
  return d;
}

// The dependency key `lor-vex` shows up in generated paths as `::lor_vex`, with the dash turned
// into an underscore.
constexpr std::string_view kPlain = "[package]\nname = \"app\"\n[dependencies]\nlor-vex = \"0.1\"\n";
// Here the key differs from the package name, and the key wins: paths start with `::lv`.
constexpr std::string_view kRenamed = "[package]\nname = \"app\"\n[dependencies]\nlv = { package = \"lor-vex\" }\n";

// The implementation, token for token, for every kind of item.
TEST(DeriveNamed, Implementations) {
  // `fn name` and `Some` as the derive writes them: through the runtime path.
  const std::string name = "#[inline] fn name(&self) -> ::lor_vex::__Option<&'static ::lor_vex::__str>";
  const std::string some = "::lor_vex::__Some";
  // `expected` is a std::string because it is joined from `name` and `some`. The `G` row shows the
  // generics rules: `<T: Clone = u8, 'a, const N: usize = 3>` loses its defaults and puts the
  // lifetime first, giving `impl<'a, T: Clone, const N: usize>` and the arguments `<'a, T, N>`.
  // The `Never` row matches on `*self`, since Rust accepts an empty match on an empty enum but not
  // on a reference to one.
  struct Case {
    const char* item;
    std::string expected;
  } cases[] = {
      {.item = "struct Unit;",
       .expected = "#[automatically_derived] impl ::lor_vex::NamedRule for Unit {"
                   " " +
                   name + " { " + some + "(::lor_vex::__stringify!(Unit)) } }"},
      {.item = "#[doc = \"x\"] pub(crate) struct Tuple(u8, pub String) where u8: Copy;",
       .expected = "#[automatically_derived] impl ::lor_vex::NamedRule for Tuple where u8: Copy {"
                   " " +
                   name + " { " + some + "(::lor_vex::__stringify!(Tuple)) } }"},
      {.item = "union U<T: Copy> { a: T, b: u8 }",
       .expected = "#[automatically_derived] impl<T: Copy> ::lor_vex::NamedRule for U<T> {"
                   " " +
                   name + " { " + some + "(::lor_vex::__stringify!(U)) } }"},
      {.item = "struct G<T: Clone = u8, 'a, const N: usize = 3> where T: 'a { x: &'a [T; N] }",
       .expected = "#[automatically_derived] impl<'a, T: Clone, const N: usize> ::lor_vex::NamedRule for G<'a, T, N>"
                   " where T: 'a { " +
                   name + " { " + some + "(::lor_vex::__stringify!(G)) } }"},
      {.item = "enum Shape { #[x] Circle, Square(u8), Tri { a: u8 } = 3, Empty {}, Nothing() }",
       .expected = "#[automatically_derived] impl ::lor_vex::NamedRule for Shape {"
                   " " +
                   name + " { " + some +
                   "(match &self {"
                   " Self::Circle => \"Shape::Circle\", Self::Square(..) => \"Shape::Square\","
                   " Self::Tri { .. } => \"Shape::Tri\", Self::Empty { .. } => \"Shape::Empty\","
                   " Self::Nothing(..) => \"Shape::Nothing\" }) } }"},
      {.item = "enum r#type { r#match }",
       .expected = "#[automatically_derived] impl ::lor_vex::NamedRule for r#type {"
                   " " +
                   name + " { " + some +
                   "(match &self {"
                   " Self::r#match => \"r#type::r#match\" }) } }"},
      {.item = "enum Never {}",
       .expected = "#[automatically_derived] impl ::lor_vex::NamedRule for Never {"
                   " " +
                   name + " { match *self {} } }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Derived d = derive(c.item, kPlain);
    // The token comparison makes sense only for this kind, so a mismatch ends the test and prints
    // the panic text as the likely cause.
    ASSERT_EQ(d.outcome.kind, host::Outcome::Kind::Tokens) << d.outcome.panic;
    EXPECT_EQ(host::token_diff(d.outcome.tokens, d.in.tokens, c.expected), std::nullopt);
  }
}

// Template tokens carry the call site; the identifiers and generics the user's.
TEST(DeriveNamed, Spans) {
  // The renamed manifest makes the runtime path a token, `lv`, that does not occur in the item, so
  // its span can only come from the derive.
  Derived d = derive("enum E<T> where T: Copy { V(T) }", kRenamed);
  ASSERT_EQ(d.outcome.kind, host::Outcome::Kind::Tokens) << d.outcome.panic;
  const host::TokenBuffer got = source::materialize(d.outcome.tokens, d.in.tokens);
  const host::TokenBuffer& in = d.in.tokens;
  // Finds the occurrence of `text` numbered `nth`, counting from 0. A missing token is recorded as
  // a failure and index 0 is returned, so the remaining span checks still run.
  const auto at = [&](const host::TokenBuffer& b, std::string_view text, uint32_t nth = 0) {
    std::optional<uint32_t> i = host::find_token(b, text, nth);
    EXPECT_TRUE(i) << text;
    return host::TokenIndex{i.value_or(0)};
  };
  EXPECT_EQ(got[at(got, "impl")].span, SpanId::call_site());
  EXPECT_EQ(got[at(got, "lv")].span, SpanId::call_site());
  EXPECT_EQ(got[at(got, "Self")].span, SpanId::call_site());
  EXPECT_EQ(got[at(got, "E")].span, in[at(in, "E")].span);
  // The first `T` of the output stands in `impl<T>` and the first of the input in `E<T>`, so this
  // compares the two declarations.
  EXPECT_EQ(got[at(got, "T", 0)].span, in[at(in, "T", 0)].span);
  EXPECT_EQ(got[at(got, "Copy")].span, in[at(in, "Copy")].span);
  EXPECT_EQ(got[at(got, "V")].span, in[at(in, "V")].span);
  // The literal is put together from two names, so no single input token could lend it a span.
  EXPECT_EQ(got[at(got, "\"E::V\"")].span, SpanId::call_site());
  // The prelude's names go through the renamed runtime path too.
  EXPECT_EQ(host::token_diff(got,
                             "#[automatically_derived] impl<T> ::lv::NamedRule for E<T> where T: Copy {"
                             " #[inline] fn name(&self) -> ::lv::__Option<&'static ::lv::__str> {"
                             " ::lv::__Some(match &self { Self::V(..) => \"E::V\" }) } }"),
            std::nullopt);
}

// Input that is no struct, enum or union gives the compile-error form of the
// reader's error and nothing else.
TEST(DeriveNamed, UnreadableInputIsOnlyACompileError) {
  struct Case {
    const char* item;
    const char* message;
    const char* at;  // the token the error points at
  } cases[] = {
      {.item = "fn f() {}", .message = "expected one of: `struct`, `enum`, `union`", .at = "fn"},
      {.item = "struct S; struct T;", .message = "unexpected token", .at = "struct"},
      {.item = "enum E { A, B } extra", .message = "unexpected token", .at = "extra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Derived d = derive(c.item, kPlain);
    ASSERT_EQ(d.outcome.kind, host::Outcome::Kind::ReadErrors) << d.outcome.panic;
    // Must stop the test on failure, because element 0 is read next.
    ASSERT_EQ(d.outcome.read_errors.size(), 1u);
    EXPECT_EQ(d.outcome.read_errors[0].message, c.message);
    const host::TokenBuffer got = source::materialize(d.outcome.tokens, d.in.tokens);
    const std::string expected = "::core::compile_error! { \"" + std::string(c.message) + "\" }";
    EXPECT_EQ(host::token_diff(got, expected), std::nullopt);
    // In `struct S; struct T;` the first `struct` is legal and the second is the offending one,
    // hence occurrence 1. The string_view makes this a comparison of text, not of pointers.
    std::optional<uint32_t> offending = host::find_token(d.in.tokens, c.at, c.at == std::string_view("struct") ? 1 : 0);
    ASSERT_TRUE(offending);
    const SpanId span = d.in.tokens[host::TokenIndex{*offending}].span;
    // `::core` resolves at the call site, located at the offending token.
    const SpanId root = got[host::TokenIndex{0}].span;
    ASSERT_TRUE(d.spans.is_derived(root));
    EXPECT_EQ(d.spans.derived(root).kind, host::Derivation::Located);
    EXPECT_EQ(d.spans.derived(root).last, span);
    EXPECT_EQ(got[host::TokenIndex{3}].span, span);               // `::compile_error`
    // `::` is two tokens, so the output has ten: `::` at 0 and 1, `core` at 2, `::` at 3 and 4,
    // `compile_error` at 5, then `!`, `{`, the literal at 8 and `}`. Size minus 2 is therefore the
    // literal.
    EXPECT_EQ(got[host::TokenIndex{got.size() - 2}].span, span);  // the message literal
  }
}

// The path comes first: without the runtime the derive panics, even on input it
// could not read.
TEST(DeriveNamed, MissingRuntimePanicsBeforeReading) {
  // The second item is the telling one: were it read before the path is resolved, the outcome
  // would be ReadErrors.
  for (const char* item : {"struct S;", "fn f() {}"}) {
    SCOPED_TRACE(item);
    Derived d = derive(item, "[package]\nname = \"app\"\n");
    ASSERT_EQ(d.outcome.kind, host::Outcome::Kind::Panic);
    // `rfind` with position 0 can match only at the start, so this is a prefix test. The detail
    // after the colon is left open and printed on failure.
    EXPECT_EQ(d.outcome.panic.rfind("lor-vex should be present in `Cargo.toml`: ", 0), 0u) << d.outcome.panic;
  }
}

}  // namespace
}  // namespace lv::derive
