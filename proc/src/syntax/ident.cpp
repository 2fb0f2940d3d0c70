#include "syntax/ident.h"

#include <algorithm>
#include <array>
#include <string>

namespace lv::syntax {

// Strict and reserved keywords of edition 2021, sorted for binary search.
static constexpr std::array<std::string_view, 51> kKeywords = {
    "Self",   "abstract", "as",   "async",   "await",  "become", "box",   "break", "const",    "continue", "crate",
    "do",     "dyn",      "else", "enum",    "extern", "false",  "final", "fn",    "for",      "if",       "impl",
    "in",     "let",      "loop", "macro",   "match",  "mod",    "move",  "mut",   "override", "priv",     "pub",
    "ref",    "return",   "self", "static",  "struct", "super",  "trait", "true",  "try",      "type",     "typeof",
    "unsafe", "unsized",  "use",  "virtual", "where",  "while",  "yield",
};

static_assert(std::is_sorted(kKeywords.begin(), kKeywords.end()), "keyword table must stay sorted");

// Orders words by length, then as text; a comparison of two words of one length
// looks at their first letters before it compares whole words.
static constexpr bool shorter_first(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  if (!a.empty() && a.front() != b.front()) return a.front() < b.front();
  return a < b;
}

// The same words ordered by length first: most comparisons of a lookup are then
// decided by the length or the first letter alone, without comparing text.
static constexpr std::array<std::string_view, kKeywords.size()> kKeywordsByLength = [] {
  std::array<std::string_view, kKeywords.size()> words = kKeywords;
  std::sort(words.begin(), words.end(), shorter_first);
  return words;
}();

bool is_keyword(std::string_view text) {
  return std::binary_search(kKeywordsByLength.begin(), kKeywordsByLength.end(), text, shorter_first);
}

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
  if (!c.is_ident() || c.is_ident("_")) return c.error("expected identifier");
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
