// The output token stream, written straight into the wire form that the Rust side
// rebuilds. It is the input's flat form plus one more kind: a copy of an input token
// tree, which keeps the user's exact text, literal form and spans (a copied group
// keeps its contents and delimiter spans).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/tokens.h"

namespace lv::host {

enum class OutKind : uint8_t { Ident, Punct, Literal, Open, Close, Copy };

// How a literal is made on the Rust side.
enum class LiteralForm : uint8_t {
  Text,    // parsed from its source text (`'a'`, `1.5f32`, `b"x"`)
  String,  // a string literal holding the text as its value (escaped by the host)
  Usize,   // an integer with the `usize` suffix; the value is in `a` (low) and `b` (high)
};

// One output token, 16 bytes, as it crosses the C ABI (wire.h checks it).
//   kind   what it is
//   flags  Ident: 1 when raw; Punct: 1 when joint; Open/Close: the Delim;
//          Literal: the LiteralForm
//   span   the span id to give the token (Open: the group's span; Close: unused)
//   a, b   Ident/Literal(Text, String): text offset and length in the arena;
//          Literal(Usize): the value; Punct: the char; Open: index of its Close;
//          Copy: a = index of the input token tree to copy
struct OutToken {
  OutKind kind;
  uint8_t flags;
  uint16_t reserved;
  SpanId span;
  uint32_t a;
  uint32_t b;
};

class TokenWriter {
 public:
  void ident(std::string_view text, SpanId span);
  void raw_ident(std::string_view text, SpanId span);
  void punct(char c, Spacing spacing, SpanId span);
  // A multi-character operator: every char but the last joint ("::", "->").
  void op(std::string_view chars, SpanId span);
  // A lifetime `'name`; `name` has no apostrophe.
  void lifetime(std::string_view name, SpanId span);
  void literal(std::string_view source_text, SpanId span);
  void string_literal(std::string_view value, SpanId span);
  void usize_literal(uint64_t value, SpanId span);
  void open(Delim d, SpanId span);
  // Closes the innermost open group. Requires one to be open.
  void close();
  // A copy of the input token tree starting at `tree` (an Open copies the group).
  void copy(TokenIndex tree);
  // Copies of every token tree in `range`, in order. `input` is the buffer the
  // range belongs to, used to step over groups.
  void copy_range(const TokenBuffer& input, TokenRange range);
  // Appends everything `other` wrote. Requires `other` to have no open group and
  // to be another writer.
  void append(const TokenWriter& other);
  // Appends everything `other` wrote as fresh tokens with `span` (a group's
  // delimiters included); a copy stays a copy. Requires what append requires.
  void append_fresh(const TokenWriter& other, SpanId span);
  // Appends the tokens [begin, end) of `other`, a run of whole token trees (every
  // group opened in it closes in it). Requires `other` to be another writer.
  void append_part(const TokenWriter& other, size_t begin, size_t end);
  // Makes room for `tokens` more tokens and `text` more bytes of text, so that
  // writing that much allocates nothing.
  void reserve(size_t tokens, size_t text);

  bool empty() const { return tokens_.empty(); }
  size_t open_depth() const { return open_stack_.size(); }
  // The index of the innermost open group's Open token. Requires open_depth() > 0.
  uint32_t innermost_open() const { return open_stack_.back(); }
  const std::vector<OutToken>& tokens() const { return tokens_; }
  const std::string& arena() const { return text_; }
  std::string_view text(const OutToken& t) const { return std::string_view(text_).substr(t.a, t.b); }
  void clear();

 private:
  uint32_t add_text(std::string_view text);
  // append and append_fresh: the tokens of `other` rebased onto this writer,
  // each fresh token given `fresh_span` when there is one.
  void append_rebased(const TokenWriter& other, std::optional<SpanId> fresh_span);
  std::vector<OutToken> tokens_;
  std::string text_;
  std::vector<uint32_t> open_stack_;
};

}  // namespace lv::host
