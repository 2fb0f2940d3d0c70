/*
 * Recognises one contextual keyword at a cursor by its identifier text; the consuming parse relies
 * on the same peek, so the two cannot disagree.
 */
#include "grammar/keywords.h"

#include <string>

namespace lv::grammar {

namespace {
// Indexed by Keyword.
constexpr std::string_view kKeywordTexts[] = {"grammar", "from", "try_from"};
}  // namespace

std::string_view keyword_text(Keyword k) { return kKeywordTexts[static_cast<size_t>(k)]; }

bool peek_keyword(const host::Cursor& c, Keyword k) { return c.is_ident(keyword_text(k)); }

host::Result<KeywordToken> parse_keyword(host::Cursor& c, Keyword k) {
  if (!peek_keyword(c, k)) return c.error("expected `" + std::string(keyword_text(k)) + "`");
  // Token and span are read before advance() moves the cursor past them.
  KeywordToken kw{c.index(), c.peek().span};
  c.advance();
  return kw;
}

}  // namespace lv::grammar
