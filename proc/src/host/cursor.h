// A cursor over one scope of a TokenBuffer: the whole input, or the inside of a
// group. It is an index plus the end of its scope, so lookahead, sub-streams and
// "end of group" are O(1). Advancing steps over whole token trees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/error.h"
#include "host/tokens.h"

namespace lv::host {

// State shared by every cursor of one parse: the recursion budget.
struct ParseContext {
  static constexpr uint32_t kMaxDepth = 256;
  uint32_t depth = 0;
};

struct Cursor {
  const TokenBuffer* buf = nullptr;
  ParseContext* ctx = nullptr;
  uint32_t pos = 0;
  // Index of the scope's Close token, or the buffer's size for the whole input.
  uint32_t end = 0;

  // A cursor over the whole buffer.
  static Cursor whole(const TokenBuffer& buf, ParseContext& ctx) { return Cursor{&buf, &ctx, 0, buf.size()}; }

  bool at_end() const { return pos >= end; }
  TokenIndex index() const { return TokenIndex{pos}; }
  // The next token. Requires !at_end().
  const Token& peek() const { return (*buf)[TokenIndex{pos}]; }
  // The n-th token tree ahead (0 = next), or nullptr past the scope's end.
  const Token* peek_tree(uint32_t n) const;
  // Index of the n-th token tree ahead, or the scope's end.
  TokenIndex tree_index(uint32_t n) const;
  // Steps over one token tree. Requires !at_end().
  void advance() { pos = buf->next_tree(TokenIndex{pos}).v; }
  // Steps over n single punctuation characters (an operator).
  void advance_chars(uint32_t n) { pos += n; }

  // Token tests on the next token; none consumes anything.
  bool is_ident() const { return !at_end() && peek().kind == TokenKind::Ident; }
  // An identifier written exactly so, not raw.
  bool is_ident(std::string_view text) const;
  bool is_literal() const { return !at_end() && peek().kind == TokenKind::Literal; }
  bool is_punct() const { return !at_end() && peek().kind == TokenKind::Punct; }
  bool is_punct(char c) const;
  // A multi-character operator: its characters are consecutive punctuation, each
  // but the last joint to the next ("::", "->", "=>", "..=", "&&", "<="). A longer
  // operator may follow on ("::" is also the start of "::<"); callers test the
  // longer operator first where it matters.
  bool is_op(std::string_view op) const;
  // A lifetime: a joint apostrophe followed by an identifier.
  bool is_lifetime() const;
  bool is_group() const { return !at_end() && peek().kind == TokenKind::Open; }
  bool is_group(Delim d) const;

  // The text of the next identifier or literal. Requires is_ident() or is_literal().
  std::string_view text() const { return buf->text(index()); }

  // A cursor over the contents of the next token, a group. Requires is_group().
  Cursor enter_group() const { return Cursor{buf, ctx, pos + 1, peek().a}; }

  // Span of the next token (a group's whole span), or end_span() at the end.
  SpanId span() const { return at_end() ? end_span() : peek().span; }
  // Span of the scope's end: its closing delimiter, or the call site for the
  // whole input.
  SpanId end_span() const;

  // "msg" at the next token; at the scope's end "unexpected end of input, msg" at
  // the end of the scope.
  Error error(std::string_view msg) const;
  // "expected `op`" for a missing punctuation token: never prefixed.
  Error expected_punct(std::string_view op) const;
  // The error for leftover tokens: "unexpected token" (plus ", suffix") at the
  // first of them. Requires !at_end().
  Error unexpected(std::string_view suffix = {}) const;
  // Ok when the scope is exhausted, otherwise the leftover-token error.
  Status expect_end(std::string_view suffix = {}) const;

  // Consumes `op` (see is_op) or fails with expected_punct(op).
  Status consume_op(std::string_view op);
};

// Bounds recursion: construct one at the top of every recursive parse function and
// return `too_deep()` when it reports failure.
class DepthGuard {
 public:
  explicit DepthGuard(const Cursor& c) : ctx_(c.ctx) { ++ctx_->depth; }
  ~DepthGuard() { --ctx_->depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool ok() const { return ctx_->depth <= ParseContext::kMaxDepth; }

 private:
  ParseContext* ctx_;
};

// The error for input nested past ParseContext::kMaxDepth, at the next token.
Error too_deep(const Cursor& c);

}  // namespace lv::host
