/*
 * Emits templates into a TokenWriter, turns the result into a TokenBuffer and compares its tokens
 * with Rust text and its spans with expected ids. The diff helpers return nullopt when nothing
 * differs. Copied tokens are resolved against the buffer given to materialize, so a test that
 * copies input passes that input, and the others pass an empty buffer. Pieces get small span ids
 * of their own, which shows whether a token came from the template or from a hole.
 */
#include "syntax/quote.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/testing.h"
#include "source/print.h"

namespace lv::syntax {
namespace {

using host::Delim;
using host::find_token;
using host::lex_for_test;
using host::Spacing;
using host::span_diff;
using host::token_diff;
using host::uniform_span_diff;
using source::Lexed;
using source::materialize;

// Differs from the ids written out for pieces below, so a mixed-up span shows.
constexpr SpanId kRule{77};

TEST(Quote, TemplateTokensCarryTheEmissionSpan) {
  // Without a hole no group needs steps of its own, so the whole template is a single run.
  static const Template t("impl<'input> Foo for Bar { fn f(&self) -> Vec<u8> { x::y!(1, \"s\") } }");
  TokenBuffer input;
  TokenWriter out;
  t.emit(out, kRule, {});
  TokenBuffer buf = materialize(out, input);
  EXPECT_EQ(token_diff(buf, "impl<'input> Foo for Bar { fn f(&self) -> Vec<u8> { x::y!(1, \"s\") } }"), std::nullopt);
  // Every token, group delimiters included, has the rule's span.
  EXPECT_EQ(uniform_span_diff(buf, 0, buf.size(), kRule), std::nullopt);
  auto brace = find_token(buf, "{");
  ASSERT_TRUE(brace.has_value());
  EXPECT_EQ(span_diff(buf, {{.token = *brace, .span = kRule, .open_span = true}}), std::nullopt);
  // The lifetime is a joint apostrophe and an identifier.
  EXPECT_TRUE(buf.joint(TokenIndex{2}));
  // `impl` is token 0 and `<` token 1, so the lifetime takes 2 and 3; the name's text has no
  // apostrophe.
  EXPECT_EQ(buf.text(TokenIndex{3}), "input");
  // Emitting again gives the same tokens.
  TokenWriter again;
  // The span differs from the first emission on purpose: token_diff compares tokens, not spans,
  // and the stored run must have survived the first use.
  t.emit(again, SpanId{5}, {});
  EXPECT_EQ(token_diff(materialize(again, input), buf), std::nullopt);
}

TEST(Quote, HolesKeepTheirPiecesSpans) {
  const Lexed in = lex_for_test("struct Name<T> { a: T } (x, y)");
  const TokenBuffer& b = in.tokens;
  // Tokens: struct=0 Name=1 <=2 T=3 >=4 {=5 a=6 :=7 T=8 }=9 (=10 x=11 ,=12 y=13 )=14
  TokenWriter generics;
  // Takes tokens 2, 3 and 4, the `<T>` after the name.
  generics.copy_range(b, TokenRange{TokenIndex{2}, TokenIndex{5}});
  // `#generics` stands twice but is one hole, number 0, so its piece is given once and written at
  // both places.
  static const Template t(
      "impl #generics Trait for #name #generics { const N: usize = #n; fn f(#args) -> #ret { #body } }");
  TokenWriter out;
  // Two ways to use the same input group: `args` takes tokens 11 to 13, the inside of `(x, y)`,
  // and the template supplies the parentheses; `ret` takes the tree at 10, which brings its own.
  t.emit(out, kRule,
         {{"generics", Piece::writer(generics)},
          {"name", Piece::tree(TokenIndex{1})},
          {"n", Piece::usize_literal(3, SpanId{9})},
          {"args", Piece::range(b, TokenRange{TokenIndex{11}, TokenIndex{14}})},
          {"ret", Piece::tree(TokenIndex{10})},
          {"body", Piece::fn([](TokenWriter& w) {
             // The callback closes the brace it opens, as write_fn demands. Its lifetime counts as
             // two tokens, 35 and 36 in the output.
             w.ident("loop", SpanId{4});
             w.open(Delim::Brace, SpanId{4});
             w.lifetime("b", SpanId{4});
             w.close();
           })}});
  // Has to be `b`, since the copied pieces refer to tokens of that buffer. In the spans below, the
  // parentheses at 20 and 24 are the template's and carry kRule, while those at 27 and 31 were
  // copied and keep the input's spans for both delimiters.
  TokenBuffer buf = materialize(out, b);
  ASSERT_EQ(
      token_diff(buf, "impl <T> Trait for Name <T> { const N: usize = 3usize; fn f(x, y) -> (x, y) { loop {'b} } }"),
      std::nullopt);
  // impl=0 <=1 T=2 >=3 Trait=4 for=5 Name=6 <=7 T=8 >=9 {=10 const=11 N=12 :=13 usize=14 ==15 3usize=16 ;=17
  // fn=18 f=19 (=20 x=21 ,=22 y=23 )=24 -=25 >=26 (=27 x=28 ,=29 y=30 )=31 {=32 loop=33 {=34 '=35 b=36 }=37 }=38 }=39
  EXPECT_EQ(span_diff(buf, {{.token = 0, .span = kRule},
                            {.token = 1, .span = b[TokenIndex{2}].span},
                            {.token = 2, .span = b[TokenIndex{3}].span},
                            {.token = 4, .span = kRule},
                            {.token = 6, .span = b[TokenIndex{1}].span},
                            {.token = 7, .span = b[TokenIndex{2}].span},
                            {.token = 10, .span = kRule},
                            {.token = 16, .span = SpanId{9}},
                            {.token = 17, .span = kRule},
                            {.token = 20, .span = kRule},
                            {.token = 21, .span = b[TokenIndex{11}].span},
                            {.token = 23, .span = b[TokenIndex{13}].span},
                            {.token = 24, .span = kRule},
                            {.token = 27, .span = b[TokenIndex{10}].span},
                            {.token = 27, .span = b.open_span(TokenIndex{10}), .open_span = true},
                            {.token = 31, .span = b[TokenIndex{14}].span},
                            {.token = 33, .span = SpanId{4}},
                            {.token = 35, .span = SpanId{4}},
                            {.token = 38, .span = kRule},
                            {.token = 39, .span = kRule}}),
            std::nullopt);
}

TEST(Quote, HoleSyntax) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      // Attributes and a spaced `#` are tokens, not holes.
      {.text = "#[inline] #![allow(x)] # x #h", .expected = "#[inline] #![allow(x)] # x HOLE"},
      {.text = "(#h, [#h])", .expected = "(HOLE, [HOLE])"},
      // `#h::X`: the hole ends at the identifier.
      {.text = "#h::X", .expected = "HOLE::X"},
      // Punctuation before a hole is alone.
      {.text = "&#h ::#h", .expected = "& HOLE :: HOLE"},
      {.text = "/// doc #h\nx", .expected = "/// doc #h\nx"},
  };
  for (const Case& c : cases) {
    // Not static as in the other tests: a static would be built from the first case and kept for
    // the rest.
    Template t(c.text);
    TokenBuffer none;
    TokenWriter out;
    // Giving `h` to a template that lacks it would throw, so the attribute and doc comment cases
    // need an empty list.
    if (t.hole_names().empty()) {
      t.emit(out, kRule, {});
    } else {
      t.emit(out, kRule, {{"h", Piece::ident("HOLE", SpanId{1})}});
    }
    EXPECT_EQ(token_diff(materialize(out, none), c.expected), std::nullopt) << "template: " << c.text;
  }
}

TEST(Quote, FreshPieces) {
  // Six holes but also six tokens: the lifetime yields two, at 2 and 3 with the same span, and
  // none() yields nothing, though `f` still has to be given.
  static const Template t("#a #b #c #d #e #f");
  TokenBuffer none;
  TokenWriter out;
  t.emit(out, kRule,
         {{"a", Piece::ident("x", SpanId{1})},
          {"b", Piece::raw_ident("type", SpanId{2})},
          {"c", Piece::lifetime("input", SpanId{3})},
          {"d", Piece::string_literal("q\"", SpanId{4})},
          {"e", Piece::usize_literal(10, SpanId{5})},
          {"f", Piece::none()}});
  TokenBuffer buf = materialize(out, none);
  EXPECT_EQ(token_diff(buf, "x r#type 'input \"q\\\"\" 10usize"), std::nullopt);
  EXPECT_EQ(span_diff(buf, {{.token = 0, .span = SpanId{1}},
                            {.token = 1, .span = SpanId{2}},
                            {.token = 2, .span = SpanId{3}},
                            {.token = 3, .span = SpanId{3}},
                            {.token = 4, .span = SpanId{4}},
                            {.token = 5, .span = SpanId{5}}}),
            std::nullopt);
}

TEST(Quote, MisuseIsALogicError) {
  static const Template t("a #x #y #x");
  // The second `#x` reuses index 0, so two names are listed for three places.
  EXPECT_EQ(t.hole_names(), (std::vector<std::string>{"x", "y"}));
  TokenWriter out;
  // Missing, unknown and repeated names; nothing is written on failure.
  EXPECT_THROW(t.emit(out, kRule, {{"x", Piece::none()}}), std::logic_error);
  // `z` is third in the list but there are two names, so bind searches, finds nothing and reports
  // an unknown hole.
  EXPECT_THROW(t.emit(out, kRule, {{"x", Piece::none()}, {"y", Piece::none()}, {"z", Piece::none()}}),
               std::logic_error);
  // The second `x` is found at index 0, whose slot is already filled.
  EXPECT_THROW(t.emit(out, kRule, {{"x", Piece::none()}, {"y", Piece::none()}, {"x", Piece::none()}}),
               std::logic_error);
  // One writer served the three failing calls; it is still empty because bind runs before the
  // first step.
  EXPECT_TRUE(out.empty());
  // Templates that do not lex or name a raw hole.
  EXPECT_THROW(Template("\"open"), std::logic_error);
  // Mismatched delimiters are stopped by the lexer, which lets groups_with_holes pop without
  // checking.
  EXPECT_THROW(Template("( ]"), std::logic_error);
  // This one does lex; items_of refuses it.
  EXPECT_THROW(Template("#r#x"), std::logic_error);
  // Callbacks must keep groups balanced.
  static const Template g("( #h )");
  // The template's own `(` makes the depth 1 before the callback, and the callback leaves it at 2.
  EXPECT_THROW(g.emit(out, kRule, {{"h", Piece::fn([](TokenWriter& w) { w.open(Delim::Paren, SpanId{0}); })}}),
               std::logic_error);
  // The call above threw with two groups still open in `out`, so the next case starts on a new
  // writer.
  TokenWriter out2;
  // Depth is 1 before and after this callback; only the comparison of the innermost open group
  // catches it.
  EXPECT_THROW(g.emit(out2, kRule, {{"h", Piece::fn([](TokenWriter& w) {
                                       w.close();
                                       w.open(Delim::Paren, SpanId{0});
                                     })}}),
               std::logic_error);
  // Repeats the first failing call, this time to pin the message, which quotes the template as it
  // was written.
  try {
    t.emit(out, kRule, {{"x", Piece::none()}});
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), "quote template hole `#y` not given: `a #x #y #x`");
  }
}

// Groups without holes are appended whole with the template's other fixed
// tokens; groups with a hole are opened and closed around it. Both pair up, and
// every delimiter takes the emission span.
TEST(Quote, GroupsAroundAndBesideHoles) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  // The cases differ in where runs are cut. `#h ({[]}) #h` has one run between two holes, whereas
  // `(((#h)))` has no run at all, just three Open steps, the hole and three Close steps.
  const Case cases[] = {
      {.text = "f(x, [y]) { #h } (a, (#h))", .expected = "f(x, [y]) { HOLE } (a, (HOLE))"},
      {.text = "#h ({[]}) #h", .expected = "HOLE ({[]}) HOLE"},
      {.text = "{ {} #h {} }", .expected = "{ {} HOLE {} }"},
      {.text = "(((#h)))", .expected = "(((HOLE)))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "template: " << c.text);
    const Template t(c.text);
    TokenBuffer none;
    TokenWriter out;
    t.emit(out, kRule, {{"h", Piece::ident("HOLE", SpanId{1})}});
    const TokenBuffer buf = materialize(out, none);
    EXPECT_EQ(token_diff(buf, c.expected), std::nullopt);
    for (uint32_t i = 0; i < buf.size(); ++i) {
      const host::TokenIndex k{i};
      // Only the identifier from the piece may carry span 1; the rest, closing delimiters
      // included, must carry kRule.
      const SpanId want = buf[k].kind == host::TokenKind::Ident && buf.text(k) == "HOLE" ? SpanId{1} : kRule;
      EXPECT_EQ(buf[k].span, want) << "token " << i << " `" << source::token_text(buf, k) << "`";
    }
  }
}

TEST(Quote, HolesGivenInAnyOrder) {
  // The names are numbered a=0, b=1, c=2 but given as c, a, b, so each misses at its own position
  // and is found by the search at 2, 0 and 1. `a` then fills both its places, tokens 0 and 6.
  static const Template t("#a + #b * #c - #a");
  TokenBuffer none;
  TokenWriter out;
  t.emit(
      out, kRule,
      {{"c", Piece::ident("z", SpanId{3})}, {"a", Piece::ident("x", SpanId{1})}, {"b", Piece::ident("y", SpanId{2})}});
  EXPECT_EQ(token_diff(out, none, "x + y * z - x"), std::nullopt);
  EXPECT_EQ(span_diff(materialize(out, none), {{.token = 0, .span = SpanId{1}},
                                               {.token = 2, .span = SpanId{2}},
                                               {.token = 4, .span = SpanId{3}},
                                               {.token = 6, .span = SpanId{1}}}),
            std::nullopt);
}

// A callback piece holds its callable by value: it may be made before the
// emit, copied, and used in several emits; what it refers to is read when it
// is written.
TEST(Quote, CallbackPiecesAreValues) {
  static const Template t("[#v]");
  std::string name = "first";
  int calls = 0;
  // Captures two references, `calls` and `name`, within the limit of four that Piece::fn enforces
  // at compile time.
  const Piece piece = Piece::fn([&](TokenWriter& w) {
    ++calls;
    w.ident(name, SpanId{5});
  });
  // Copies the stored callable along with its references, so both pieces read the same `name` and
  // count in the same `calls`.
  const Piece copy = piece;
  TokenBuffer none;
  TokenWriter out;
  t.emit(out, kRule, {{"v", piece}});
  // Changed between the emissions: the copy was made while the name was still "first", yet it has
  // to write "second".
  name = "second";
  t.emit(out, kRule, {{"v", copy}});
  // Both emissions append to the same writer, so one comparison covers them.
  EXPECT_EQ(token_diff(out, none, "[first] [second]"), std::nullopt);
  // One call per emission; making and copying the piece must not run the callback.
  EXPECT_EQ(calls, 2);
}

TEST(Quote, TooManyHoles) {
  std::string text;
  // The `<=` makes one name too many: h0 to h16 are 17 distinct names against a limit of 16.
  for (size_t i = 0; i <= Template::kMaxHoles; ++i) text += "#h" + std::to_string(i) + " ";
  EXPECT_THROW(Template{text}, std::logic_error);
  // A hole written many times counts once.
  EXPECT_NO_THROW(Template("#h #h #h #h #h #h #h #h #h #h #h #h #h #h #h #h #h #h"));
}

TEST(Quote, BuildIntoANewWriter) {
  static const Template t("Some(#v)");
  TokenBuffer none;
  // `inner` has to outlive the next build, as Piece::writer keeps a pointer to it. It also has no
  // open group, which that piece requires.
  TokenWriter inner = t.build(kRule, {{"v", Piece::ident("x", SpanId{2})}});
  // The same template serves both levels, with span 3 outside. The nested tokens 2, 3 and 5 keep
  // kRule from the first build, and `x` at 4 keeps its own span 2.
  TokenWriter outer = t.build(SpanId{3}, {{"v", Piece::writer(inner)}});
  EXPECT_EQ(token_diff(outer, none, "Some(Some(x))"), std::nullopt);
  TokenBuffer buf = materialize(outer, none);
  EXPECT_EQ(span_diff(buf, {{.token = 0, .span = SpanId{3}},
                            {.token = 1, .span = SpanId{3}},
                            {.token = 2, .span = kRule},
                            {.token = 3, .span = kRule},
                            {.token = 4, .span = SpanId{2}},
                            {.token = 5, .span = kRule},
                            {.token = 6, .span = SpanId{3}}}),
            std::nullopt);
}

}  // namespace
}  // namespace lv::syntax
