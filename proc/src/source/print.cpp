/*
 * Turns recorded writer output into a plain token buffer, and a token buffer into text.
 * materialize makes one pass over the records, pushing fresh tokens itself and leaving copies to
 * copy_tree, so the result keeps the output's order. to_rust_text takes the spelling of each token
 * from token_text and decides just the spacing, from what it remembers of the token printed
 * before.
 */
#include "source/print.h"

#include <stdexcept>
#include <string_view>

#include "source/lexer.h"

namespace lv::source {

using host::Delim;
using host::LiteralForm;
using host::OutKind;
using host::OutToken;
using host::Spacing;
using host::SpanId;
using host::Token;
using host::TokenBuffer;
using host::TokenIndex;
using host::TokenKind;
using host::TokenWriter;

// Copies the input token tree at `tree` with its spans.
static void copy_tree(TokenBuffer& to, const TokenBuffer& from, TokenIndex tree) {
  // For a single token the end is the next index; for an Open it lies past the matching Close, so
  // the loop copies the group with its contents.
  const TokenIndex end = from.next_tree(tree);
  for (TokenIndex i = tree; i < end; i = TokenIndex{i.v + 1}) to.push_copy(from, i);
}

TokenBuffer materialize(const TokenWriter& out, const TokenBuffer& input) {
  if (out.open_depth() != 0) throw std::logic_error("materialize: the output has an unclosed group");
  TokenBuffer buf;
  for (const OutToken& t : out.tokens()) {
    // What `flags` means depends on the kind: rawness for Ident, jointness for Punct, the form for
    // Literal, the delimiter for Open.
    switch (t.kind) {
      case OutKind::Ident:
        buf.push_ident(out.text(t), t.flags != 0, t.span);
        break;
      case OutKind::Punct:
        buf.push_punct(static_cast<char>(t.a), t.flags != 0 ? Spacing::Joint : Spacing::Alone, t.span);
        break;
      case OutKind::Literal:
        switch (static_cast<LiteralForm>(t.flags)) {
          case LiteralForm::Text:
            buf.push_literal(out.text(t), t.span);
            break;
          case LiteralForm::String:
            buf.push_literal(rust_string_literal(out.text(t)), t.span);
            break;
          case LiteralForm::Usize: {
            // The value is stored as two halves, low in `a` and high in `b`: 2^40 + 7 has `b` =
            // 256 and `a` = 7. The cast must come before the shift, as shifting a 32-bit value by
            // 32 is undefined.
            uint64_t value = (static_cast<uint64_t>(t.b) << 32) | t.a;
            buf.push_literal(std::to_string(value) + "usize", t.span);
            break;
          }
          default:
            throw std::logic_error("materialize: unknown literal form");
        }
        break;
      case OutKind::Open:
        buf.open_group(static_cast<Delim>(t.flags), t.span, t.span);
        break;
      case OutKind::Close:
        buf.close_group(t.span);
        break;
      case OutKind::Copy:
        // The bounds test comes first so that `input` is indexed only within range. A Close is in
        // range but starts no tree.
        if (t.a >= input.size() || input[TokenIndex{t.a}].kind == TokenKind::Close) {
          throw std::logic_error("materialize: a copy names no token tree of the input (index " + std::to_string(t.a) +
                                 ")");
        }
        copy_tree(buf, input, TokenIndex{t.a});
        break;
    }
  }
  return buf;
}

std::string token_text(const TokenBuffer& buf, TokenIndex i) {
  const Token& t = buf[i];
  switch (t.kind) {
    case TokenKind::Ident:
      return (buf.is_raw(i) ? "r#" : "") + std::string(buf.text(i));
    case TokenKind::Punct:
      return std::string(1, buf.punct(i));
    case TokenKind::Literal:
      return std::string(buf.text(i));
    case TokenKind::Open:
      switch (buf.delim(i)) {
        case Delim::Paren:
          return "(";
        case Delim::Brace:
          return "{";
        case Delim::Bracket:
          return "[";
        case Delim::None:
          return "";
      }
      break;
    case TokenKind::Close:
      switch (buf.delim(i)) {
        case Delim::Paren:
          return ")";
        case Delim::Brace:
          return "}";
        case Delim::Bracket:
          return "]";
        case Delim::None:
          return "";
      }
      break;
  }
  return "";
}

std::string to_rust_text(const TokenBuffer& buf) {
  std::string out;
  // Whether the previous printed token asks for no space after it.
  bool glue = true;
  bool prev_punct = false;
  for (uint32_t k = 0; k < buf.size(); ++k) {
    TokenIndex i{k};
    const Token& t = buf[i];
    bool none_delim = (t.kind == TokenKind::Open || t.kind == TokenKind::Close) && buf.delim(i) == Delim::None;
    // Skipping leaves `glue` and `prev_punct` untouched, so the tokens on either side are spaced
    // as if the delimiter were not there.
    if (none_delim) continue;
    bool is_punct = t.kind == TokenKind::Punct;
    char c = is_punct ? buf.punct(i) : '\0';
    // `,` and `;` sit against the token before, unless that is punctuation,
    // which would then read as joint.
    bool hugs_left = t.kind == TokenKind::Close || (is_punct && (c == ',' || c == ';') && !prev_punct);
    if (!glue && !hugs_left) out += ' ';
    out += token_text(buf, i);
    glue = t.kind == TokenKind::Open || buf.joint(i);
    // A joint `/` must not form `//` or `/*` with what follows.
    if (glue && is_punct && c == '/' && k + 1 < buf.size() && buf[TokenIndex{k + 1}].kind == TokenKind::Punct) {
      char next = buf.punct(TokenIndex{k + 1});
      if (next == '/' || next == '*') glue = false;
    }
    prev_punct = is_punct;
  }
  return out;
}

}  // namespace lv::source
