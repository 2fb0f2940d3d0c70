/*
 * Answers questions about the upcoming tokens of one scope and builds the errors for wrong ones.
 * The tests read tokens between pos and end and leave the cursor where it is; only consume_op
 * moves it, and only after is_op has matched. The errors take their spans from the next token or,
 * when the scope is exhausted, from its end.
 */
#include "host/cursor.h"

namespace lv::host {

const Token* Cursor::peek_tree(uint32_t n) const {
  TokenIndex i = tree_index(n);
  return i.v < end ? &(*buf)[i] : nullptr;
}

TokenIndex Cursor::tree_index(uint32_t n) const {
  uint32_t p = pos;
  // Stopping at end keeps next_tree off the Close token and anything outside the group, so a large
  // n yields end.
  for (uint32_t k = 0; k < n && p < end; ++k) p = buf->next_tree(TokenIndex{p}).v;
  return TokenIndex{p < end ? p : end};
}

bool Cursor::is_ident(std::string_view text) const {
  // A raw identifier has nonzero flags, so `r#fn` does not match `fn`.
  return is_ident() && peek().flags == 0 && buf->text(index()) == text;
}

bool Cursor::is_punct(char c) const { return is_punct() && static_cast<char>(peek().a) == c; }

bool Cursor::is_op(std::string_view op) const {
  if (op.empty() || end - pos < op.size()) return false;
  for (size_t i = 0; i < op.size(); ++i) {
    const Token& t = (*buf)[TokenIndex{pos + static_cast<uint32_t>(i)}];
    if (t.kind != TokenKind::Punct || static_cast<char>(t.a) != op[i]) return false;
    // Jointness matters between characters only: `..=` needs both dots joint, while the flag of
    // `=` is ignored, so `=>` also matches at the start of `=>>`.
    if (i + 1 < op.size() && t.flags == 0) return false;
  }
  return true;
}

bool Cursor::is_lifetime() const {
  if (end - pos < 2 || !is_punct('\'') || peek().flags == 0) return false;
  return (*buf)[TokenIndex{pos + 1}].kind == TokenKind::Ident;
}

bool Cursor::is_group(Delim d) const { return is_group() && static_cast<Delim>(peek().flags) == d; }

SpanId Cursor::end_span() const {
  if (end < buf->size()) return (*buf)[TokenIndex{end}].span;
  return SpanId::call_site();
}

Error Cursor::error(std::string_view msg) const {
  if (at_end()) {
    SpanId s = end_span();
    return Error{"unexpected end of input, " + std::string(msg), s, s};
  }
  SpanId s = peek().span;
  return Error{std::string(msg), s, s};
}

Error Cursor::expected_punct(std::string_view op) const {
  SpanId s = span();
  return Error{"expected `" + std::string(op) + "`", s, s};
}

Error Cursor::unexpected(std::string_view suffix) const {
  std::string msg = "unexpected token";
  if (!suffix.empty()) {
    msg += ", ";
    msg += suffix;
  }
  SpanId s = span();
  return Error{std::move(msg), s, s};
}

Status Cursor::expect_end(std::string_view suffix) const {
  if (at_end()) return Ok{};
  return unexpected(suffix);
}

Status Cursor::consume_op(std::string_view op) {
  if (!is_op(op)) return expected_punct(op);
  advance_chars(static_cast<uint32_t>(op.size()));
  return Ok{};
}

Error too_deep(const Cursor& c) {
  SpanId s = c.span();
  return Error{"nesting is too deep: more than " + std::to_string(ParseContext::kMaxDepth) + " levels", s, s};
}

}  // namespace lv::host
