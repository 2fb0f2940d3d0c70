#include "syntax/ident.h"

#include <algorithm>
#include <array>
#include <string>

#include "syntax/keywords.h"

namespace lv::syntax {

// Orders words by length, then as text; a comparison of two words of one length
// looks at their first letters before it compares whole words.
static constexpr bool shorter_first(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  if (!a.empty() && a.front() != b.front()) return a.front() < b.front();
  return a < b;
}

// The strict and reserved keywords (keywords.h) ordered by length first: most
// comparisons of a lookup are then decided by the length or the first letter
// alone, without comparing text.
static constexpr std::array<std::string_view, kNonIdentifierCount> kKeywordsByLength = [] {
  std::array<std::string_view, kNonIdentifierCount> words{};
  size_t n = 0;
  for (const KeywordEntry& k : kRustKeywords) {
    if (never_an_identifier(k)) words[n++] = k.text;
  }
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
