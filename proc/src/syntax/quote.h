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

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "syntax/common.h"

namespace lv::source {
struct Lexed;
}  // namespace lv::source

namespace lv::syntax {

// What a hole takes. A Piece refers to the buffer, writer or text it is made
// from; those must outlive the emit() that uses it. A callback is held by value
// (no allocation), so it may capture at most four references and nothing that
// needs a destructor; what it refers to must outlive the emit().
class Piece {
 public:
  // Copies of the input's token trees in `range`.
  static Piece range(const TokenBuffer& buf, TokenRange range);
  // A copy of one input token tree (a group as a whole).
  static Piece tree(TokenIndex token);
  // Everything another writer holds. Requires `w` to have no open group and not
  // to be the writer the piece is written into.
  static Piece writer(const TokenWriter& w);
  // Whatever `write(out)` writes. It must close every group it opens and no
  // other. Writing straight into the output this way copies nothing.
  template <class F>
  static Piece fn(const F& write);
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
  enum class Kind : uint8_t { Range, Tree, Writer, Fn, Ident, RawIdent, Lifetime, String, Usize, None };
  static constexpr size_t kFnCapacity = 4 * sizeof(void*);
  using Invoke = void (*)(const void* callable, TokenWriter& out);

  void write_fn(TokenWriter& out) const;

  Kind kind_ = Kind::None;
  SpanId span_{};
  const TokenBuffer* buf_ = nullptr;
  TokenRange range_{};
  const TokenWriter* writer_ = nullptr;
  std::string_view text_;
  uint64_t value_ = 0;
  // Fn: the callable, copied in, and the function that calls it.
  alignas(void*) unsigned char fn_[kFnCapacity] = {};
  Invoke invoke_ = nullptr;
};

template <class F>
Piece Piece::fn(const F& write) {
  static_assert(std::is_invocable_v<const F&, TokenWriter&>, "a quote callback takes the TokenWriter to write into");
  static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                "a quote callback captures by reference only");
  static_assert(sizeof(F) <= kFnCapacity && alignof(F) <= alignof(void*),
                "a quote callback captures at most four references");
  Piece p;
  p.kind_ = Kind::Fn;
  ::new (static_cast<void*>(p.fn_)) F(write);
  p.invoke_ = [](const void* callable, TokenWriter& out) { (*std::launder(static_cast<const F*>(callable)))(out); };
  return p;
}

using Holes = std::initializer_list<std::pair<std::string_view, Piece>>;

class Template {
 public:
  // Lexes `rust_text`. A hole is `#` written directly before an identifier
  // (`#name`); `#` anywhere else is a plain token (`#[attr]`, `#!`, `# x`).
  // Punctuation written directly before a hole is alone, whatever the hole
  // holds. A malformed template (one that does not lex, a raw identifier as a
  // hole name, more than kMaxHoles distinct holes) is a bug of the core: it
  // throws std::logic_error naming the template.
  explicit Template(std::string_view rust_text);

  // Writes the template: every token it holds gets `span` (group delimiters
  // included) and each hole its piece. Every hole must be given, each name once,
  // and every given name must be a hole; otherwise std::logic_error, before
  // anything is written. A hole written several times takes its piece each time.
  // Allocates nothing but the room the output grows by; tokens between holes
  // are appended in bulk.
  void emit(TokenWriter& out, SpanId span, Holes holes) const;
  // The same into a new writer.
  TokenWriter build(SpanId span, Holes holes) const;

  // The distinct hole names, in order of first appearance.
  const std::vector<std::string>& hole_names() const { return hole_names_; }

  // The most distinct holes a template may have.
  static constexpr size_t kMaxHoles = 16;

 private:
  // What emit does, in order: append a run of fixed tokens (every group in a run
  // closes in it), open or close a group that holds a hole, or write a hole.
  struct Step {
    enum class Kind : uint8_t { Run, Open, Close, Hole };
    Kind kind = Kind::Run;
    host::Delim delim = host::Delim::Paren;  // Open
    uint32_t index = 0;                      // Run: into runs_; Hole: into hole_names_
  };
  using Slots = const Piece* [kMaxHoles];
  struct Item;  // a lexed template token or a hole (quote.cpp)

  // Construction: the template's tokens and holes, then its runs and steps.
  std::vector<Item> items_of(const source::Lexed& lexed);
  static std::vector<bool> groups_with_holes(const std::vector<Item>& items);
  void gather_runs(const std::vector<Item>& items);
  // The index of hole `name`, added when new.
  uint32_t hole_index(std::string_view name);
  // Points each hole's slot at its piece; throws when the holes given and the
  // holes written differ.
  void bind(Holes holes, Slots& slots) const;

  std::string text_;
  std::vector<Step> steps_;
  // The fixed tokens, each run written once with the call-site span; emit
  // appends a run as a whole and gives its tokens the emission span.
  std::vector<TokenWriter> runs_;
  std::vector<std::string> hole_names_;
};

}  // namespace lv::syntax
