/*
 * Checks which words count as keywords and which tokens the identifier and lifetime parsers
 * accept, refuse or leave unread. The keyword tests call is_keyword on plain text, once against
 * words spelled out here and once against the kRustKeywords table. The parser tests run snippets
 * through a cursor; there parse_ident applies is_keyword to tokens that are not raw, while
 * parse_any_ident does not apply it. The last test follows one cursor through three calls and
 * checks the token indices.
 */
#include "syntax/ident.h"

#include <gtest/gtest.h>

#include "syntax/keywords.h"
#include "syntax/parse_testing.h"

namespace lv::syntax {
namespace {

using testing::InvalidCase;
using testing::ValidCase;

// Matching is exact and on the whole text: `SELF` differs in case, `selfish` merely starts with a
// keyword, and `r#type` is refused because is_keyword does not strip the prefix.
TEST(IdentKeywords, StrictAndReservedWordsOfEdition2021) {
  for (std::string_view kw :
       {"as",    "break",  "const",    "continue", "crate",  "else", "enum",  "extern", "false",
        "fn",    "for",    "if",       "impl",     "in",     "let",  "loop",  "match",  "mod",
        "move",  "mut",    "pub",      "ref",      "return", "self", "Self",  "static", "struct",
        "super", "trait",  "true",     "type",     "unsafe", "use",  "where", "while",  "async",
        "await", "dyn",    "abstract", "become",   "box",    "do",   "final", "macro",  "override",
        "priv",  "typeof", "unsized",  "virtual",  "yield",  "try"}) {
    EXPECT_TRUE(is_keyword(kw)) << kw;
  }
  // Contextual words, `_`, and words of other editions are no keywords.
  for (std::string_view word : {"union", "default", "macro_rules", "auto", "raw", "safe", "gen", "_", "Type", "SELF",
                                "selfish", "r#type", "", "grammar", "from", "try_from"}) {
    EXPECT_FALSE(is_keyword(word)) << word;
  }
}

// is_keyword answers from the one table: strict and reserved words are
// keywords, weak ones are identifiers.
TEST(IdentKeywords, FollowTheTable) {
  for (const KeywordEntry& k : kRustKeywords) {
    EXPECT_EQ(is_keyword(k.text), k.cls != KeywordClass::Weak) << k.text;
  }
}

TEST(IdentParse, IdentifiersAndLifetimes) {
  // `r#type` and `r#match` pass because parse_ident skips its keyword check for raw tokens.
  const ValidCase idents[] = {
      {.input = "foo"},   {.input = "r#type"},  {.input = "r#match rest", .rest = "rest"},
      {.input = "union"}, {.input = "default"}, {.input = "Foo_1::x", .rest = "::x"},
      {.input = "_x"},
  };
  for (const ValidCase& k : idents) testing::expect_valid(k, [](Cursor& c) { return parse_ident(c); });
  // parse_ident itself says just `expected identifier`; on empty input the cursor's error() adds
  // the end-of-input words. `_` is an identifier token, so it is refused by its text.
  const InvalidCase bad_idents[] = {
      {.input = "type", .message = "expected identifier, found keyword `type`", .at = "1:1"},
      {.input = "Self", .message = "expected identifier, found keyword `Self`", .at = "1:1"},
      {.input = "  _", .message = "expected identifier", .at = "1:3"},
      {.input = "", .message = "unexpected end of input, expected identifier", .at = "call site"},
      {.input = "(a)", .message = "expected identifier", .at = "1:1"},
      {.input = "(  )", .message = "expected identifier", .at = "1:1"},
      {.input = "3", .message = "expected identifier", .at = "1:1"},
      {.input = "'a", .message = "expected identifier", .at = "1:1"},
  };
  for (const InvalidCase& k : bad_idents) testing::expect_invalid(k, [](Cursor& c) { return parse_ident(c); });

  // `type` and `self`, which parse_ident would refuse, are accepted here without `r#`.
  const ValidCase any[] = {
      {.input = "type"},
      {.input = "self"},
      {.input = "r#fn"},
      {.input = "from ;", .rest = ";"},
  };
  for (const ValidCase& k : any) testing::expect_valid(k, [](Cursor& c) { return parse_any_ident(c); });
  const InvalidCase bad_any[] = {
      {.input = "_", .message = "expected identifier", .at = "1:1"},
      {.input = ";", .message = "expected identifier", .at = "1:1"},
      {.input = "", .message = "unexpected end of input, expected identifier", .at = "call site"},
  };
  for (const InvalidCase& k : bad_any) testing::expect_invalid(k, [](Cursor& c) { return parse_any_ident(c); });

  const ValidCase lifetimes[] = {
      {.input = "'a"},
      {.input = "'static"},
      {.input = "'_"},
      {.input = "'input: 'b", .rest = ": 'b"},
  };
  for (const ValidCase& k : lifetimes) testing::expect_valid(k, [](Cursor& c) { return parse_lifetime(c); });
  // `'a'` is a character literal, so it does not parse as the lifetime `'a` with an apostrophe
  // left over.
  const InvalidCase bad_lifetimes[] = {
      {.input = "a", .message = "expected lifetime", .at = "1:1"},
      {.input = "'a'", .message = "expected lifetime", .at = "1:1"},
      {.input = "", .message = "unexpected end of input, expected lifetime", .at = "call site"},
  };
  for (const InvalidCase& k : bad_lifetimes) testing::expect_invalid(k, [](Cursor& c) { return parse_lifetime(c); });
}

// A raw identifier is one token and a lifetime is two: `x` is 0, `r#y` is 1, the apostrophe is 2
// and `z` is 3. The end of a range is exclusive, hence 2 to 4 for the lifetime.
TEST(IdentParse, ResultsPointAtTheirTokens) {
  testing::Parsed p = testing::lex_for_test("x r#y 'z");
  Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
  auto x = parse_ident(c);
  auto y = parse_ident(c);
  auto z = parse_lifetime(c);
  ASSERT_TRUE(x.ok() && y.ok() && z.ok());
  EXPECT_EQ(x.value().token, TokenIndex{0});
  EXPECT_EQ(y.value().token, TokenIndex{1});
  EXPECT_TRUE(p.lexed.tokens.is_raw(y.value().token));
  EXPECT_EQ(p.lexed.tokens.text(y.value().token), "y");
  EXPECT_EQ(z.value().range(), (TokenRange{TokenIndex{2}, TokenIndex{4}}));
  EXPECT_TRUE(c.at_end());
}

}  // namespace
}  // namespace lv::syntax
