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

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/common.h"

namespace lv::syntax {

// What a hole takes.
class Piece {
 public:
  // Copies of the input's token trees in `range`.
  static Piece range(const TokenBuffer& buf, TokenRange range);
  // A copy of one input token tree (a group as a whole).
  static Piece tree(TokenIndex token);
  // Everything another writer holds.
  static Piece writer(const TokenWriter& w);
  // Whatever `write` writes.
  static Piece fn(std::function<void(TokenWriter&)> write);
  // Nothing at all.
  static Piece none();

  void write(TokenWriter& out) const;

 private:
  enum class Kind { Range, Tree, Writer, Fn, None };
  Kind kind_ = Kind::None;
  const TokenBuffer* buf_ = nullptr;
  TokenRange range_{};
  const TokenWriter* writer_ = nullptr;
  std::function<void(TokenWriter&)> fn_;
};

using Holes = std::initializer_list<std::pair<std::string_view, Piece>>;

class Template {
 public:
  // Lexes `rust_text`. A malformed template is a bug of the core: it throws
  // std::logic_error naming the template.
  explicit Template(std::string_view rust_text);
  // Writes the template; every hole must be given, and every given hole used.
  void emit(TokenWriter& out, SpanId span, Holes holes) const;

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
  std::vector<Item> items_;
};

}  // namespace lv::syntax
