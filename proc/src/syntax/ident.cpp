#include "syntax/ident.h"

#include <algorithm>
#include <array>
#include <string>

namespace lv::syntax {

// Strict and reserved keywords of edition 2021, sorted for binary search.
static constexpr std::array<std::string_view, 51> kKeywords = {
    "Self",   "abstract", "as",     "async",   "await",   "become", "box",   "break",  "const",
    "continue", "crate",  "do",     "dyn",     "else",    "enum",   "extern", "false", "final",
    "fn",     "for",      "if",     "impl",    "in",      "let",    "loop",  "macro",  "match",
    "mod",    "move",     "mut",    "override", "priv",   "pub",    "ref",   "return", "self",
    "static", "struct",   "super",  "trait",   "true",    "try",    "type",  "typeof", "unsafe",
    "unsized", "use",     "virtual", "where",  "while",   "yield",
};

static_assert(std::is_sorted(kKeywords.begin(), kKeywords.end()), "keyword table must stay sorted");

bool is_keyword(std::string_view text) { return std::binary_search(kKeywords.begin(), kKeywords.end(), text); }

Result<Ident> parse_ident(Cursor& c) {
  if (!c.is_ident()) return c.error("expected identifier");
  TokenIndex tok = c.index();
  if (!c.buf->is_raw(tok)) {
    std::string_view text = c.text();
    if (text == "_") return c.error("expected identifier");
    if (is_keyword(text)) return c.error("expected identifier, found keyword `" + std::string(text) + "`");
  }
  c.advance();
  return Ident{tok};
}

Result<Ident> parse_any_ident(Cursor& c) {
  // `_` arrives as an identifier token but names nothing.
  if (!c.is_ident() || c.is_ident("_")) return c.error("expected ident");
  TokenIndex tok = c.index();
  c.advance();
  return Ident{tok};
}

Result<Lifetime> parse_lifetime(Cursor& c) {
  if (!c.is_lifetime()) return c.error("expected lifetime");
  Lifetime lt{c.index(), TokenIndex{c.index().v + 1}};
  c.advance_chars(2);
  return lt;
}

}  // namespace lv::syntax
