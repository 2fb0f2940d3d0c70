/*
 * Drives run_entry the way the Rust side would and checks the block that comes back, including
 * kinds, token fields, text slices, span joins, diagnostics and panic text. A test lexes a snippet
 * or builds raw tokens by hand, wraps them in an LvInput that only borrows them, and passes a
 * small macro body that plays one outcome: copy, fresh tokens, diagnostics, read error or panic.
 * The output is then read through its raw pointers while an OutputGuard holds it.
 */
#include "host/wire.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/panic.h"
#include "host/testing.h"

namespace lv::host {
namespace {

// The result points into the buffer and arena of `l`, so `l` must outlive both the LvInput and the
// run_entry call. The span count includes the call site: "a b c" gives 4.
LvInput input_of(const source::Lexed& l) {
  return LvInput{l.tokens.tokens().data(), l.tokens.size(), l.tokens.arena().data(), l.tokens.arena().size(),
                 l.map.size()};
}

// Borrows the bytes, so a view of an output's text is good only until that output is freed.
std::string_view view(LvText t) { return std::string_view(t.ptr, t.len); }

// Frees the output at the end of a test whatever happens.
struct OutputGuard {
  LvOutput* out;
  // A failing ASSERT returns from the test at once, so the release has to sit in a destructor. As
  // free_output accepts null, the guard can be set up before the pointer is checked.
  ~OutputGuard() { free_output(out); }
};

// The range is half-open, so an empty input gives 0 to 0 and copies nothing.
void copy_input(const TokenBuffer& input, SpanTable&, TokenWriter& out) {
  out.copy_range(input, TokenRange{TokenIndex{0}, TokenIndex{input.size()}});
}

TEST(Wire, RoundTripOfACopiedInput) {
  const source::Lexed l = lex_for_test("struct S<'a> { x: &'a [u8; 2] }");
  LvInput in = input_of(l);
  LvOutput* out = run_entry(&in, copy_input);
  OutputGuard guard{out};
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->kind, LV_TOKENS) << view(out->panic);
  // One copy per top-level tree: struct, S, <, ', a, >, {...}.
  ASSERT_EQ(out->n_tokens, 7u);
  // A Copy token's `a` is the input index at which its tree starts. The last, 6, is the opening
  // brace; the tokens inside the group and its closing brace get no Copy of their own.
  const uint32_t trees[] = {0, 1, 2, 3, 4, 5, 6};
  for (size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(out->tokens[k].kind, OutKind::Copy) << k;
    EXPECT_EQ(out->tokens[k].a, trees[k]) << k;
  }
  EXPECT_EQ(out->n_joins, 0u);
  EXPECT_EQ(out->n_diagnostics, 0u);
}

// Needs at least three input tokens. For "a b c", with spans 1, 2 and 3, the first join (1, 2)
// gets id 4 and the second (4, 3) gets id 5.
void fresh_tokens(const TokenBuffer& input, SpanTable& spans, TokenWriter& out) {
  SpanId joined = spans.join(input[TokenIndex{0}].span, input[TokenIndex{1}].span);
  SpanId again = spans.join(joined, input[TokenIndex{2}].span);
  out.ident("joined", joined);
  out.string_literal("v", again);
  out.open(Delim::Paren, SpanId{1});
  out.close();
}

TEST(Wire, FreshTokensTextAndJoins) {
  const source::Lexed l = lex_for_test("a b c");
  LvInput in = input_of(l);
  LvOutput* out = run_entry(&in, fresh_tokens);
  OutputGuard guard{out};
  ASSERT_EQ(out->kind, LV_TOKENS) << view(out->panic);
  ASSERT_EQ(out->n_tokens, 4u);
  // Derived ids start at the input's span count (call site + 3 tokens).
  EXPECT_EQ(out->tokens[0].span, SpanId{4});
  EXPECT_EQ(out->tokens[1].span, SpanId{5});
  std::string_view text(out->text, out->text_len);
  // For identifiers and string literals, `a` is the offset and `b` the length in the output's own
  // text arena; the literal's text is held without quotes.
  EXPECT_EQ(text.substr(out->tokens[0].a, out->tokens[0].b), "joined");
  EXPECT_EQ(text.substr(out->tokens[1].a, out->tokens[1].b), "v");
  // The four tokens are ident 0, literal 1, Open 2 and Close 3, hence 3.
  EXPECT_EQ(out->tokens[2].a, 3u) << "the Open points at its Close";
  ASSERT_EQ(out->n_joins, 2u);
  EXPECT_EQ(out->joins[0].first, SpanId{1});
  EXPECT_EQ(out->joins[0].last, SpanId{2});
  EXPECT_EQ(out->joins[1].first, SpanId{4}) << "a join may name an earlier join";
  EXPECT_EQ(out->joins[1].last, SpanId{3});
}

// Writes a token before reporting, to show that output already produced is discarded once the
// invocation aborts. Needs two input tokens, one for the error's span and one for the note's.
void diagnose(const TokenBuffer& input, SpanTable&, TokenWriter& out) {
  out.ident("dropped", SpanId{0});
  report(Diagnostic{"bad rule", input[TokenIndex{0}].span, {Note{"here", input[TokenIndex{1}].span}}});
  abort_invocation();
}

TEST(Wire, Diagnostics) {
  const source::Lexed l = lex_for_test("a b");
  LvInput in = input_of(l);
  LvOutput* out = run_entry(&in, diagnose);
  OutputGuard guard{out};
  ASSERT_EQ(out->kind, LV_DIAGNOSTICS) << view(out->panic);
  ASSERT_EQ(out->n_diagnostics, 1u);
  EXPECT_EQ(view(out->diagnostics[0].message), "bad rule");
  // Id 0 is the call site, so `a` has span 1 and `b` span 2.
  EXPECT_EQ(out->diagnostics[0].span, 1u);
  ASSERT_EQ(out->diagnostics[0].n_notes, 1u);
  EXPECT_EQ(view(out->diagnostics[0].notes[0].message), "here");
  EXPECT_EQ(out->diagnostics[0].notes[0].span, 2u);
  // The tokens are the compile-error form of the error and of the note.
  EXPECT_EQ(out->n_tokens, 20u);
}

void unreadable(const TokenBuffer& input, SpanTable& spans, TokenWriter& out) {
  report_read_error(out, spans, Error{"unexpected token", input[TokenIndex{1}].span, input[TokenIndex{1}].span});
}

// The host emits read errors as the expansion: they cross as tokens.
TEST(Wire, ReadErrorsAreTokens) {
  const source::Lexed l = lex_for_test("a b");
  LvInput in = input_of(l);
  LvOutput* out = run_entry(&in, unreadable);
  OutputGuard guard{out};
  ASSERT_EQ(out->kind, LV_TOKENS) << view(out->panic);
  EXPECT_EQ(out->n_diagnostics, 0u);
  // `:: core :: compile_error ! { "unexpected token" }`; `::core` resolves at
  // the call site, located at the error, through the one derived span.
  ASSERT_EQ(out->n_tokens, 10u);
  ASSERT_EQ(out->n_joins, 1u);
  EXPECT_EQ(out->joins[0].kind, Derivation::Located);
  EXPECT_EQ(out->joins[0].first, SpanId::call_site());
  EXPECT_EQ(out->joins[0].last, SpanId{2});
  // "a b" has 3 spans with the call site, so the first derived id is 3. Tokens 0 and 2 are the
  // leading colon and `core`.
  EXPECT_EQ(out->tokens[0].span, SpanId{in.n_spans});
  EXPECT_EQ(out->tokens[2].span, SpanId{in.n_spans});
  // Token 3 is the colon after `core` and token 8 the message literal; both carry the error's own
  // span, that of `b`.
  EXPECT_EQ(out->tokens[3].span, SpanId{2});
  EXPECT_EQ(out->tokens[8].span, SpanId{2});
}

void panics(const TokenBuffer&, SpanTable&, TokenWriter&) { throw Panic("lor-vex: gave up"); }

TEST(Wire, Panic) {
  const source::Lexed l = lex_for_test("a");
  LvInput in = input_of(l);
  LvOutput* out = run_entry(&in, panics);
  OutputGuard guard{out};
  ASSERT_EQ(out->kind, LV_PANIC);
  EXPECT_EQ(view(out->panic), "lor-vex: gave up");
  EXPECT_EQ(out->n_tokens, 0u);
}

// One span, the call site, is the default, which matches the SpanId{0} that the helpers below put
// on their tokens.
struct MalformedCase {
  const char* name;
  std::vector<Token> tokens;
  std::string text;
  uint32_t n_spans = 1;
};

// These helpers fill the raw fields unchecked, so that broken streams can be built: `a` and `b`
// are offset and length for an identifier, `a` is the character code for a punct, and for a
// delimiter `flags` holds its kind and `a` the index of its partner.
Token ident(uint32_t off, uint32_t len) { return Token{TokenKind::Ident, 0, 0, SpanId{0}, off, len}; }
Token punct(uint32_t c) { return Token{TokenKind::Punct, 0, 0, SpanId{0}, c, 0}; }
Token open(Delim d, uint32_t close) { return Token{TokenKind::Open, static_cast<uint8_t>(d), 0, SpanId{0}, close, 0}; }
Token close(Delim d, uint32_t open) { return Token{TokenKind::Close, static_cast<uint8_t>(d), 0, SpanId{0}, open, 0}; }

TEST(Wire, MalformedInputIsAPanicNeverACrash) {
  // Each entry aims at one rule. In the overflow case, 2 + 0xFFFFFFFF wraps to 1 in 32 bits, which
  // would pass a naive check against the 3-byte arena. In the last group case, the Close at index
  // 2 names 0, though the Open it ends is at 1.
  const MalformedCase cases[] = {
      {.name = "text past the arena", .tokens = {ident(1, 3)}, .text = "abc"},
      {.name = "offset past the arena", .tokens = {ident(9, 1)}, .text = "abc"},
      {.name = "length overflowing the offset", .tokens = {ident(2, 0xFFFFFFFFu)}, .text = "abc"},
      {.name = "empty identifier", .tokens = {ident(0, 0)}, .text = "abc"},
      {.name = "punct out of ASCII", .tokens = {punct(200)}, .text = ""},
      {.name = "punct NUL", .tokens = {punct(0)}, .text = ""},
      {.name = "bad kind", .tokens = {Token{static_cast<TokenKind>(9), 0, 0, SpanId{0}, 0, 0}}, .text = ""},
      {.name = "bad delimiter",
       .tokens = {open(static_cast<Delim>(7), 1), close(static_cast<Delim>(7), 0)},
       .text = ""},
      {.name = "unclosed group", .tokens = {open(Delim::Paren, 1), punct('+')}, .text = ""},
      {.name = "close without open", .tokens = {close(Delim::Paren, 0)}, .text = ""},
      {.name = "mismatched delimiters", .tokens = {open(Delim::Paren, 1), close(Delim::Brace, 0)}, .text = ""},
      {.name = "open naming the wrong close",
       .tokens = {open(Delim::Paren, 2), close(Delim::Paren, 0), punct('+')},
       .text = ""},
      {.name = "close naming the wrong open",
       .tokens = {open(Delim::Paren, 3), open(Delim::Paren, 2), close(Delim::Paren, 0), close(Delim::Paren, 0)},
       .text = ""},
      {.name = "no call-site span", .tokens = {punct('+')}, .text = "", .n_spans = 0},
  };
  for (const MalformedCase& c : cases) {
    LvInput in{c.tokens.data(), c.tokens.size(), c.text.data(), c.text.size(), c.n_spans};
    LvOutput* out = run_entry(&in, copy_input);
    // Scoped to the loop body, so each output is freed before the next case runs.
    OutputGuard guard{out};
    ASSERT_NE(out, nullptr) << c.name;
    EXPECT_EQ(out->kind, LV_PANIC) << c.name;
    EXPECT_EQ(view(out->panic), "lor-vex: the host handed over a malformed token stream") << c.name;
  }
}

TEST(Wire, NullPointers) {
  // No input at all, and arrays that claim a length but have no storage.
  LvOutput* none = run_entry(nullptr, copy_input);
  OutputGuard g1{none};
  EXPECT_EQ(none->kind, LV_PANIC);
  // The text and the span count are sound here, leaving the null token array as the only fault.
  LvInput no_tokens{nullptr, 3, "abc", 3, 1};
  LvOutput* a = run_entry(&no_tokens, copy_input);
  OutputGuard g2{a};
  EXPECT_EQ(a->kind, LV_PANIC);
  Token t = ident(0, 1);
  // The token's one byte lies within the claimed 5, so only the null arena can be at fault.
  LvInput no_text{&t, 1, nullptr, 5, 1};
  LvOutput* b = run_entry(&no_text, copy_input);
  OutputGuard g3{b};
  EXPECT_EQ(b->kind, LV_PANIC);
  // An empty input may come with null pointers.
  LvInput empty{nullptr, 0, nullptr, 0, 1};
  // With zero lengths the null pointers are acceptable, and the call site alone is enough for the
  // span count.
  LvOutput* c = run_entry(&empty, copy_input);
  OutputGuard g4{c};
  EXPECT_EQ(c->kind, LV_TOKENS);
  EXPECT_EQ(c->n_tokens, 0u);
  free_output(nullptr);
}

}  // namespace
}  // namespace lv::host
