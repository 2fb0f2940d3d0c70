/*
 * Walks an entry's output once, in the order joins, kind, diagnostics, tokens, and returns a
 * message for the first thing that breaks a rule. Span ids are judged against the input's spans
 * plus the output's joins, and copies against the input's tokens. Identifiers and literals given
 * as text are lexed again with the project's own lexer, so the check and the macro agree on what
 * one token is. Group pairing is followed with a stack of output indexes. Tokens are checked for
 * diagnostics output too, not just for plain tokens.
 */
#include "output_check.h"

#include <string_view>
#include <variant>
#include <vector>

#include "host/output.h"
#include "source/lexer.h"

namespace lv::fuzz {

namespace {

using host::OutKind;
using host::TokenIndex;
using host::TokenKind;

// Takes the sequence length from the lead byte, then wants the bit pattern 10 at the top of each
// following byte. For example 0xC3 shifted right by 5 is 6, so one more byte must follow, while
// 0xFF matches no pattern and gets length 0.
bool is_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // The length is held against the end of the string first, because the loop below reads up to
    // `i + len - 1`.
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += len;
  }
  return true;
}

// `text` lexes as exactly one token of `kind` that reads as `text`.
bool one_token(std::string_view text, TokenKind kind, bool raw = false) {
  // The output keeps a raw identifier without its `r#`, so the prefix is put back for lexing, and
  // the token's text is then compared with the bare name. `1 2` fails on the token count.
  auto lexed = source::lex(raw ? "r#" + std::string(text) : std::string(text));
  if (!std::holds_alternative<source::Lexed>(lexed)) return false;
  const host::TokenBuffer& b = std::get<source::Lexed>(lexed).tokens;
  return b.size() == 1 && b[TokenIndex{0}].kind == kind && b.text(TokenIndex{0}) == text &&
         (kind != TokenKind::Ident || b.is_raw(TokenIndex{0}) == raw);
}

// Called for every token before its kind is known, so `offset` may really be a character or a
// token index; a range outside the arena gives an empty view instead of a read past it. Comparing
// `count` with `len - offset` avoids a sum that could wrap.
std::string_view view(const char* base, size_t len, size_t offset, size_t count) {
  if (offset > len || count > len - offset) return {};
  return std::string_view(base + offset, count);
}

}  // namespace

std::optional<std::string> output_problem(const LvInput& in, const LvOutput& out) {
  // Derived spans are numbered after the input's: with 7 input spans and 1 join, ids 0 to 7 exist.
  // The sum is taken in 64 bits so that it does not wrap.
  const uint64_t spans = uint64_t{in.n_spans} + out.n_joins;
  auto bad_span = [&](uint32_t s) { return s >= spans; };
  for (size_t i = 0; i < out.n_joins; ++i) {
    const uint64_t id = uint64_t{in.n_spans} + i;
    // Each join may use lower ids only, so joins can be resolved in one pass from first to last
    // and cannot form a cycle.
    if (out.joins[i].first.v >= id || out.joins[i].last.v >= id) {
      return "derived span " + std::to_string(id) + " names itself or a later span";
    }
  }
  if (out.kind == LV_PANIC) return "the macro panicked: " + std::string(out.panic.ptr, out.panic.len);
  if (out.kind != LV_TOKENS && out.kind != LV_DIAGNOSTICS) return "unknown output kind " + std::to_string(out.kind);
  for (size_t i = 0; i < out.n_diagnostics; ++i) {
    const LvDiagnostic& d = out.diagnostics[i];
    const std::string_view message(d.message.ptr, d.message.len);
    if (message.empty() || !is_utf8(message)) return "a diagnostic without a readable message";
    if (bad_span(d.span)) return "a diagnostic at span " + std::to_string(d.span) + ", which does not exist";
    for (size_t k = 0; k < d.n_notes; ++k) {
      const std::string_view note(d.notes[k].message.ptr, d.notes[k].message.len);
      if (note.empty() || !is_utf8(note)) return "a note without a readable message";
      if (bad_span(d.notes[k].span))
        return "a note at span " + std::to_string(d.notes[k].span) + ", which does not exist";
    }
  }
  std::vector<size_t> open;
  for (size_t i = 0; i < out.n_tokens; ++i) {
    const host::OutToken& t = out.tokens[i];
    const std::string at = "output token " + std::to_string(i) + ": ";
    // The span of a Close is not looked at, so it may hold any value.
    if (t.kind != OutKind::Close && bad_span(t.span.v))
      return at + "span " + std::to_string(t.span.v) + " does not exist";
    const std::string_view text = view(out.text, out.text_len, t.a, t.b);
    switch (t.kind) {
      case OutKind::Ident:
        if (!is_utf8(text) || !one_token(text, TokenKind::Ident, t.flags != 0)) {
          return at + "`" + std::string(text) + "` is no identifier";
        }
        // Rust allows no raw form of these words. The test applies to raw identifiers alone, so a
        // plain `self` is not stopped here.
        if (t.flags != 0 && (text == "self" || text == "super" || text == "crate" || text == "Self" || text == "_")) {
          return at + "`r#" + std::string(text) + "` cannot be a raw identifier";
        }
        break;
      case OutKind::Punct:
        // The cast keeps just the low byte, so 300 would pass as 44, a comma; the comparison with
        // 0x7F rejects such values.
        if (std::string_view("=<>!~+-*/%^&|@.,;:#$?'").find(static_cast<char>(t.a)) == std::string_view::npos ||
            t.a > 0x7F) {
          return at + "no punctuation character " + std::to_string(t.a);
        }
        break;
      case OutKind::Literal:
        // The form decides what is checked: Text must lex as one literal, String holds content
        // that need only be UTF-8, and Usize has no text to check.
        switch (static_cast<host::LiteralForm>(t.flags)) {
          case host::LiteralForm::Text:
            if (!is_utf8(text) || !one_token(text, TokenKind::Literal)) {
              return at + "`" + std::string(text) + "` is not one literal";
            }
            break;
          case host::LiteralForm::String:
            if (!is_utf8(text)) return at + "a string literal that is not UTF-8";
            break;
          case host::LiteralForm::Usize:
            break;
          default:
            return at + "unknown literal form " + std::to_string(t.flags);
        }
        break;
      case OutKind::Open:
        if (t.flags > static_cast<uint8_t>(host::Delim::None)) return at + "unknown delimiter";
        open.push_back(i);
        break;
      case OutKind::Close:
        if (open.empty()) return at + "a group closes that was not opened";
        // An Open stores the output index of its Close in `a`, and the innermost open group must
        // name exactly this token. This catches both crossed groups and wrong indexes.
        if (out.tokens[open.back()].a != i) return at + "its group's opening names another close";
        open.pop_back();
        break;
      case OutKind::Copy:
        // A copy is named by the input token that starts its tree, so an Open stands for its whole
        // group and a Close stands for nothing. The range test comes first because the second test
        // reads the token.
        if (t.a >= in.n_tokens || in.tokens[t.a].kind == TokenKind::Close) {
          return at + "a copy of input token " + std::to_string(t.a) + ", which starts no token tree";
        }
        break;
      default:
        return at + "unknown kind";
    }
  }
  if (!open.empty()) return "output token " + std::to_string(open.back()) + ": a group that never closes";
  return std::nullopt;
}

}  // namespace lv::fuzz
