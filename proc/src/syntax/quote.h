// The quasi-quoting builder. A template is Rust text with holes (`#name`), lexed
// once (keep templates in function-local statics) and emitted any number of times;
// every token it writes literally carries the span chosen at emission, and the
// pieces put into its holes keep their own spans. `#` followed by `[` or `!` is
// an attribute, not a hole.
//
//   static const Template impl_named(
//       "impl #generics #path ::NamedRule for #name { fn name(&self) {} }");
//   impl_named.emit(out, span, {{"generics", Piece::writer(g)},
//                               {"path", Piece::writer(path)},
//                               {"name", Piece::tree(ident_token)}});
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/common.h"

namespace lv::syntax {

// What a hole takes. A Piece refers to the buffer, writer or callback it is
// made from; those must outlive the emit() that uses it.
class Piece {
 public:
  // Copies of the input's token trees in `range`.
  static Piece range(const TokenBuffer& buf, TokenRange range);
  // A copy of one input token tree (a group as a whole).
  static Piece tree(TokenIndex token);
  // Everything another writer holds. Requires `w` to have no open group.
  static Piece writer(const TokenWriter& w);
  // Whatever `write` writes. It must close every group it opens.
  static Piece fn(std::function<void(TokenWriter&)> write);
  // A fresh identifier, raw identifier, lifetime (`name` without the
  // apostrophe), string literal (`value` unescaped) or `usize` literal.
  static Piece ident(std::string_view text, SpanId span);
  static Piece raw_ident(std::string_view text, SpanId span);
  static Piece lifetime(std::string_view name, SpanId span);
  static Piece string_literal(std::string_view value, SpanId span);
  static Piece usize_literal(uint64_t value, SpanId span);
  // Nothing at all.
  static Piece none();

  // Writes the piece. Throws std::logic_error when a callback leaves a group
  // open or closes one it did not open.
  void write(TokenWriter& out) const;

 private:
  enum class Kind { Range, Tree, Writer, Fn, Ident, RawIdent, Lifetime, String, Usize, None };
  Kind kind_ = Kind::None;
  const TokenBuffer* buf_ = nullptr;
  TokenRange range_{};
  const TokenWriter* writer_ = nullptr;
  std::function<void(TokenWriter&)> fn_;
  std::string text_;
  SpanId span_{};
  uint64_t value_ = 0;
};

using Holes = std::initializer_list<std::pair<std::string_view, Piece>>;

class Template {
 public:
  // Lexes `rust_text`. A hole is `#` written directly before an identifier
  // (`#name`); `#` anywhere else is a plain token (`#[attr]`, `#!`, `# x`).
  // Punctuation written directly before a hole is alone, whatever the hole
  // holds. A malformed template (one that does not lex, or a raw identifier as
  // a hole name) is a bug of the core: it throws std::logic_error naming the
  // template.
  explicit Template(std::string_view rust_text);

  // Writes the template: every token it holds gets `span` (group delimiters
  // included) and each hole its piece. Every hole must be given, each name once,
  // and every given name must be a hole; otherwise std::logic_error, before
  // anything is written. A hole written several times takes its piece each time.
  void emit(TokenWriter& out, SpanId span, Holes holes) const;
  // The same into a new writer.
  TokenWriter build(SpanId span, Holes holes) const;

  // The distinct hole names, in order of first appearance.
  const std::vector<std::string>& hole_names() const { return hole_names_; }

 private:
  // A lexed template token, or a hole (kind Hole, `text` its name).
  struct Item {
    enum class Kind : uint8_t { Ident, RawIdent, Punct, Literal, Open, Close, Hole };
    Kind kind = Kind::Hole;
    host::Spacing spacing = host::Spacing::Alone;
    host::Delim delim = host::Delim::Paren;
    char punct = 0;
    std::string text;
  };
  std::string text_;
  std::vector<Item> items_;
  std::vector<std::string> hole_names_;
};

}  // namespace lv::syntax
