/*
 * Builds output as a flat vector of tokens beside one text arena. Tokens name their text by offset
 * and their group partner by index, so moving them into another writer means shifting those
 * fields, while copies index the input and stay as they are. Opening pushes an index on a stack
 * and closing pops it to link the two ends. Appending whole writers, with or without a new span,
 * or a part of one goes through a single routine that copies in bulk and then shifts in place.
 */
#include "host/output.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace lv::host {

// Gives back where the text starts: with `first` in the arena, adding `type` returns 5. An offset
// stays valid when the string reallocates, which a pointer would not.
uint32_t TokenWriter::add_text(std::string_view text) {
  auto off = static_cast<uint32_t>(text_.size());
  text_.append(text);
  return off;
}

void TokenWriter::ident(std::string_view text, SpanId span) {
  uint32_t off = add_text(text);
  tokens_.push_back(OutToken{OutKind::Ident, 0, 0, span, off, static_cast<uint32_t>(text.size())});
}

void TokenWriter::raw_ident(std::string_view text, SpanId span) {
  uint32_t off = add_text(text);
  tokens_.push_back(OutToken{OutKind::Ident, 1, 0, span, off, static_cast<uint32_t>(text.size())});
}

void TokenWriter::punct(char c, Spacing spacing, SpanId span) {
  tokens_.push_back(OutToken{OutKind::Punct, static_cast<uint8_t>(spacing == Spacing::Joint ? 1 : 0), 0, span,
                             static_cast<uint8_t>(c), 0});
}

// Writes one token per byte: `..=` becomes a joint `.`, a joint `.` and an `=` that stands alone.
// Empty text writes nothing.
void TokenWriter::op(std::string_view chars, SpanId span) {
  for (size_t i = 0; i < chars.size(); ++i)
    punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone, span);
}

void TokenWriter::lifetime(std::string_view name, SpanId span) {
  punct('\'', Spacing::Joint, span);
  ident(name, span);
}

void TokenWriter::literal(std::string_view source_text, SpanId span) {
  uint32_t off = add_text(source_text);
  tokens_.push_back(OutToken{OutKind::Literal, static_cast<uint8_t>(LiteralForm::Text), 0, span, off,
                             static_cast<uint32_t>(source_text.size())});
}

void TokenWriter::string_literal(std::string_view value, SpanId span) {
  uint32_t off = add_text(value);
  tokens_.push_back(OutToken{OutKind::Literal, static_cast<uint8_t>(LiteralForm::String), 0, span, off,
                             static_cast<uint32_t>(value.size())});
}

// The value sits in the token itself and uses no arena text: 5 * 2^32 + 6 is stored as a = 6 and b
// = 5.
void TokenWriter::usize_literal(uint64_t value, SpanId span) {
  tokens_.push_back(OutToken{OutKind::Literal, static_cast<uint8_t>(LiteralForm::Usize), 0, span,
                             static_cast<uint32_t>(value & 0xffffffffu), static_cast<uint32_t>(value >> 32)});
}

// The Close's index is not known yet, so `a` stays 0 until close() fills it in. No Close can sit
// at index 0, so 0 marks a group that is still open.
void TokenWriter::open(Delim d, SpanId span) {
  open_stack_.push_back(static_cast<uint32_t>(tokens_.size()));
  tokens_.push_back(OutToken{OutKind::Open, static_cast<uint8_t>(d), 0, span, 0, 0});
}

void TokenWriter::close() {
  if (open_stack_.empty()) throw std::logic_error("TokenWriter::close without an open group");
  uint32_t open = open_stack_.back();
  open_stack_.pop_back();
  // The size before the push is the index the Close will get. With the Open at 1 and four tokens
  // written, the Open's `a` becomes 4 and the Close's `a` becomes 1.
  tokens_[open].a = static_cast<uint32_t>(tokens_.size());
  tokens_.push_back(OutToken{OutKind::Close, tokens_[open].flags, 0, tokens_[open].span, open, 0});
}

void TokenWriter::copy(TokenIndex tree) { tokens_.push_back(OutToken{OutKind::Copy, 0, 0, SpanId{}, tree.v, 0}); }

void TokenWriter::copy_range(const TokenBuffer& input, TokenRange range) {
  // next_tree steps over a whole group, because the Copy of its Open already covers the contents;
  // going token by token would output them again.
  for (TokenIndex i = range.begin; i.v < range.end.v; i = input.next_tree(i)) copy(i);
}

// Grows geometrically, as the containers would on their own, so that reserving
// a little many times stays linear.
template <class Container>
static void reserve_more(Container& c, size_t more) {
  const size_t needed = c.size() + more;
  // With size 15, capacity 16 and 3 more wanted, 18 are needed and 32 are reserved.
  if (needed > c.capacity()) c.reserve(std::max(needed, 2 * c.capacity()));
}

// What points into the writer a token came from (its group partner, its text)
// made to point into the one it was appended to, whose tokens and text began at
// `base` and `text_base`.
static void rebase(OutToken& t, uint32_t base, uint32_t text_base) {
  switch (t.kind) {
    case OutKind::Open:
    case OutKind::Close:
      t.a += base;
      break;
    case OutKind::Ident:
      t.a += text_base;
      break;
    case OutKind::Literal:
      // For a usize literal `a` is the low half of the value, so shifting it would change the
      // number.
      if (static_cast<LiteralForm>(t.flags) != LiteralForm::Usize) t.a += text_base;
      break;
    case OutKind::Punct:
    case OutKind::Copy:
      break;
  }
}

void TokenWriter::append(const TokenWriter& other) { append_rebased(other, std::nullopt); }

void TokenWriter::append_fresh(const TokenWriter& other, SpanId span) { append_rebased(other, span); }

// Both checks come before any write, so a refused append leaves this writer unchanged. Its own
// open groups are no obstacle: the stack is not touched, and the new tokens land inside the
// innermost one.
void TokenWriter::append_rebased(const TokenWriter& other, std::optional<SpanId> fresh_span) {
  if (!other.open_stack_.empty()) throw std::logic_error("TokenWriter::append of an unfinished writer");
  if (&other == this) throw std::logic_error("TokenWriter::append of a writer to itself");
  const auto base = static_cast<uint32_t>(tokens_.size());
  const auto text_base = static_cast<uint32_t>(text_.size());
  text_.append(other.text_);
  // One bulk copy, then the fix-ups in place through a raw pointer (stores
  // through the byte-sized fields would make the vector reload its bounds).
  tokens_.insert(tokens_.end(), other.tokens_.begin(), other.tokens_.end());
  // Taken after the insert, which may move the vector's storage.
  OutToken* const end = tokens_.data() + tokens_.size();
  for (OutToken* t = tokens_.data() + base; t != end; ++t) {
    rebase(*t, base, text_base);
    if (fresh_span && t->kind != OutKind::Copy) t->span = *fresh_span;
  }
}

void TokenWriter::append_part(const TokenWriter& other, size_t begin, size_t end) {
  if (&other == this) throw std::logic_error("TokenWriter::append of a writer to itself");
  if (begin > end || end > other.tokens_.size()) throw std::logic_error("TokenWriter::append_part past the end");
  // The whole part is checked before anything is appended. With an Open at 1 and its Close at 4,
  // the part [0, 3) is refused because 4 >= 3, and [3, 5) because 1 < 3.
  for (size_t i = begin; i < end; ++i) {
    const OutToken& t = other.tokens_[i];
    // An Open whose group is still open points at index 0.
    const bool split = t.kind == OutKind::Open    ? t.a <= i || t.a >= end || other.tokens_[t.a].a != i
                       : t.kind == OutKind::Close ? t.a < begin
                                                  : false;
    if (split) throw std::logic_error("TokenWriter::append_part of a part that splits a group");
  }
  // The part as a writer of its own (group partners counted from its start,
  // the same text), appended as a whole.
  TokenWriter part;
  // Taking the whole arena keeps the part's text offsets valid without a fix-up, at the cost of
  // carrying along text the part does not use.
  part.text_ = other.text_;
  const auto first = other.tokens_.begin() + static_cast<std::ptrdiff_t>(begin);
  part.tokens_.assign(first, first + static_cast<std::ptrdiff_t>(end - begin));
  for (OutToken& t : part.tokens_) {
    if (t.kind == OutKind::Open || t.kind == OutKind::Close) t.a -= static_cast<uint32_t>(begin);
  }
  // The part's open stack is empty, so this passes the unfinished-writer check even when `other`
  // has a group open outside the part.
  append_rebased(part, std::nullopt);
}

void TokenWriter::reserve(size_t tokens, size_t text) {
  reserve_more(tokens_, tokens);
  reserve_more(text_, text);
}

void TokenWriter::clear() {
  tokens_.clear();
  text_.clear();
  // An index left here would make a later close() patch a token that is gone.
  open_stack_.clear();
}

}  // namespace lv::host
