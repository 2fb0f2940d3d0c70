// The token model shared by every part of the core.
//
// Input arrives as one flat array of tokens: identifiers, punctuation (one char,
// joint or alone), literals (their source text), group opens and group closes. A
// group open knows the index of its close and the close knows its open, so skipping
// a group or ending a sub-stream is O(1). Text lives in one arena.
//
// Spans are opaque ids. Id 0 is the call-site span; ids 1.. are spans of the input
// that the Rust side keeps in its table (or that the source lexer keeps in its
// source map). Derived spans (joins) get ids past the input's, see spans.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lv::host {

// Index of a token in a TokenBuffer.
struct TokenIndex {
  uint32_t v = 0;
  friend constexpr bool operator==(TokenIndex, TokenIndex) = default;
  friend constexpr auto operator<=>(TokenIndex, TokenIndex) = default;
};

// A span handle; resolved into a real span only at the Rust boundary.
struct SpanId {
  uint32_t v = 0;
  static constexpr SpanId call_site() { return SpanId{0}; }
  friend constexpr bool operator==(SpanId, SpanId) = default;
};

enum class TokenKind : uint8_t { Ident, Punct, Literal, Open, Close };
enum class Delim : uint8_t { Paren, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };

// One token, 16 bytes; the same layout crosses the C ABI as the wire token
// (wire.h checks it).
//   kind   what it is
//   flags  Ident: 1 when raw (`r#` prefix, not part of the text)
//          Punct: 1 when joint with the next punctuation
//          Open/Close: the Delim
//   span   Ident/Punct/Literal: the token's span; Open: the whole group's span;
//          Close: the closing delimiter's span
//   a      Ident/Literal: text offset in the arena; Punct: the character;
//          Open: index of the matching Close; Close: index of the matching Open
//   b      Ident/Literal: text length; Open: the opening delimiter's span id
struct Token {
  TokenKind kind;
  uint8_t flags;
  uint16_t reserved;
  SpanId span;
  uint32_t a;
  uint32_t b;
};

// A run of sibling token trees [begin, end) at one nesting level.
struct TokenRange {
  TokenIndex begin;
  TokenIndex end;
  bool empty() const { return begin.v >= end.v; }
  friend constexpr bool operator==(TokenRange, TokenRange) = default;
};

// Owns a flat token array and its text arena. Groups are built with open/close.
class TokenBuffer {
 public:
  uint32_t size() const { return static_cast<uint32_t>(tokens_.size()); }
  const Token& operator[](TokenIndex i) const { return tokens_[i.v]; }
  const std::vector<Token>& tokens() const { return tokens_; }
  const std::string& arena() const { return text_; }

  // Text of an identifier (without `r#`) or of a literal as written.
  std::string_view text(TokenIndex i) const {
    const Token& t = tokens_[i.v];
    return std::string_view(text_).substr(t.a, t.b);
  }
  bool is_raw(TokenIndex i) const { return tokens_[i.v].kind == TokenKind::Ident && tokens_[i.v].flags != 0; }
  char punct(TokenIndex i) const { return static_cast<char>(tokens_[i.v].a); }
  bool joint(TokenIndex i) const { return tokens_[i.v].kind == TokenKind::Punct && tokens_[i.v].flags != 0; }
  Delim delim(TokenIndex i) const { return static_cast<Delim>(tokens_[i.v].flags); }
  // For an Open: its Close. For any other token: the index after it.
  TokenIndex close_of(TokenIndex open) const { return TokenIndex{tokens_[open.v].a}; }
  // The index of the token tree after the one starting at i (skips a whole group).
  TokenIndex next_tree(TokenIndex i) const {
    const Token& t = tokens_[i.v];
    return TokenIndex{t.kind == TokenKind::Open ? t.a + 1 : i.v + 1};
  }
  SpanId open_span(TokenIndex open) const { return SpanId{tokens_[open.v].b}; }

  TokenIndex push_ident(std::string_view text, bool raw, SpanId span);
  TokenIndex push_punct(char c, Spacing spacing, SpanId span);
  TokenIndex push_literal(std::string_view text, SpanId span);
  // Opens a group; `whole` spans the group, `open` its opening delimiter.
  TokenIndex open_group(Delim d, SpanId whole, SpanId open);
  // Closes the innermost open group. Requires one to be open.
  TokenIndex close_group(SpanId close);
  // Appends token `i` of `from` with its spans: an Open opens a group of the same
  // delimiter, a Close closes the innermost open group (so copying every token
  // of a balanced run copies its groups).
  TokenIndex push_copy(const TokenBuffer& from, TokenIndex i);
  // The same with `span` in place of every span the token has.
  TokenIndex push_copy(const TokenBuffer& from, TokenIndex i, SpanId span);
  // Number of groups opened and not yet closed.
  size_t open_depth() const { return open_stack_.size(); }

  // Takes a raw array as the Rust side sends it. Returns false (and leaves the
  // buffer empty) when the array is malformed: bad kinds, unmatched groups or text
  // ranges outside the arena.
  bool assign(const Token* tokens, uint32_t count, std::string_view arena);

 private:
  uint32_t add_text(std::string_view text);
  std::vector<Token> tokens_;
  std::string text_;
  std::vector<uint32_t> open_stack_;
};

}  // namespace lv::host
