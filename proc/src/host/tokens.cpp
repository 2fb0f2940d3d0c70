/*
 * Builds token buffers by appending, and takes over ready-made arrays after checking them. Tokens
 * go into one flat array, and identifiers and literals refer to their text in a shared arena by
 * offset. Opening a group pushes its index on a stack; closing pops it and links the two tokens
 * both ways, so a close belongs to the innermost open group.
 */
#include "host/tokens.h"

#include <stdexcept>

namespace lv::host {

uint32_t TokenBuffer::add_text(std::string_view text) {
  auto offset = static_cast<uint32_t>(text_.size());
  text_.append(text);
  return offset;
}

TokenIndex TokenBuffer::push_ident(std::string_view text, bool raw, SpanId span) {
  uint32_t off = add_text(text);
  tokens_.push_back(
      Token{TokenKind::Ident, static_cast<uint8_t>(raw ? 1 : 0), 0, span, off, static_cast<uint32_t>(text.size())});
  return TokenIndex{size() - 1};
}

TokenIndex TokenBuffer::push_punct(char c, Spacing spacing, SpanId span) {
  tokens_.push_back(Token{TokenKind::Punct, static_cast<uint8_t>(spacing == Spacing::Joint ? 1 : 0), 0, span,
                          static_cast<uint8_t>(c), 0});
  return TokenIndex{size() - 1};
}

TokenIndex TokenBuffer::push_literal(std::string_view text, SpanId span) {
  uint32_t off = add_text(text);
  tokens_.push_back(Token{TokenKind::Literal, 0, 0, span, off, static_cast<uint32_t>(text.size())});
  return TokenIndex{size() - 1};
}

TokenIndex TokenBuffer::open_group(Delim d, SpanId whole, SpanId open) {
  // Taken before the token is pushed, so size() is the index the Open is about to get.
  open_stack_.push_back(size());
  tokens_.push_back(Token{TokenKind::Open, static_cast<uint8_t>(d), 0, whole, 0, open.v});
  return TokenIndex{size() - 1};
}

TokenIndex TokenBuffer::close_group(SpanId close) {
  if (open_stack_.empty()) throw std::logic_error("close_group without an open group");
  uint32_t open = open_stack_.back();
  open_stack_.pop_back();
  auto here = size();
  // Field a of the Open stays 0 until now. For `x (y)` the Open at 1 gets 3 and the Close at 3
  // gets 1.
  tokens_[open].a = here;
  tokens_.push_back(Token{TokenKind::Close, tokens_[open].flags, 0, close, open, 0});
  return TokenIndex{here};
}

bool TokenBuffer::assign(const Token* tokens, uint32_t count, std::string_view arena) {
  tokens_.assign(tokens, tokens + count);
  text_.assign(arena);
  open_stack_.clear();
  std::vector<uint32_t> stack;
  bool ok = true;
  for (uint32_t i = 0; i < count && ok; ++i) {
    const Token& t = tokens_[i];
    switch (t.kind) {
      case TokenKind::Ident:
      case TokenKind::Literal:
        // The offset is checked first so the subtraction cannot wrap, and a + b is not formed, as
        // it could overflow. With a 10-byte arena, offset 8 allows length 2 but not 3; empty text
        // is refused.
        ok = t.a <= text_.size() && t.b <= text_.size() - t.a && t.b > 0;
        break;
      case TokenKind::Punct:
        ok = t.a > 0 && t.a < 128;
        break;
      case TokenKind::Open:
        ok = t.flags <= static_cast<uint8_t>(Delim::None);
        stack.push_back(i);
        break;
      case TokenKind::Close:
        // The links must agree in both directions and with the nesting, and the delimiters must
        // match. The empty check comes first because back() needs an element.
        ok = !stack.empty() && tokens_[stack.back()].a == i && t.a == stack.back() &&
             tokens_[stack.back()].flags == t.flags;
        if (ok) stack.pop_back();
        break;
      default:
        ok = false;
    }
  }
  // An Open left on the stack was never closed, so the whole array is refused.
  if (!ok || !stack.empty()) {
    tokens_.clear();
    text_.clear();
    return false;
  }
  return true;
}

// The one copy of a token between buffers; `span`, when given, replaces its
// spans.
static TokenIndex copy_token(TokenBuffer& to, const TokenBuffer& from, TokenIndex i, const SpanId* span) {
  const Token& t = from[i];
  const SpanId s = span != nullptr ? *span : t.span;
  switch (t.kind) {
    case TokenKind::Ident:
      return to.push_ident(from.text(i), from.is_raw(i), s);
    case TokenKind::Punct:
      return to.push_punct(from.punct(i), from.joint(i) ? Spacing::Joint : Spacing::Alone, s);
    case TokenKind::Literal:
      return to.push_literal(from.text(i), s);
    case TokenKind::Open:
      return to.open_group(from.delim(i), s, span != nullptr ? *span : from.open_span(i));
    case TokenKind::Close:
      break;
  }
  // The delimiter comes from the group open in `to`; with none open, close_group throws.
  return to.close_group(s);
}

TokenIndex TokenBuffer::push_copy(const TokenBuffer& from, TokenIndex i) { return copy_token(*this, from, i, nullptr); }

TokenIndex TokenBuffer::push_copy(const TokenBuffer& from, TokenIndex i, SpanId span) {
  return copy_token(*this, from, i, &span);
}

}  // namespace lv::host
