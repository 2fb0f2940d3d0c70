/*
 * Checks the lookahead and the parse of the contextual keywords against each other. A table gives
 * each keyword its accepted and refused inputs, and one lambda runs `peek_keyword` and then
 * `parse_keyword` on the same cursor, so every row tests both. A separate test covers the end of a
 * group, where the error has a delimiter to point at.
 */
#include "grammar/keywords.h"

#include <gtest/gtest.h>

#include <string_view>

#include "host/testing.h"
#include "syntax/parse_testing.h"

namespace lv::grammar {
namespace {

using syntax::testing::InvalidCase;
using syntax::testing::ValidCase;

// The lists do not own their rows; the arrays behind them live as long as the `cases` array they
// initialize. A copy must not outlive it.
struct KeywordCases {
  Keyword keyword;
  std::initializer_list<ValidCase> valid;
  std::initializer_list<InvalidCase> invalid;
};

TEST(Keywords, ParseMatchesThePlainIdentifierOnly) {
  // `grammars` and `try_ from` show that the whole text of one identifier must match, not a prefix
  // or two joined pieces. Empty input has no closing delimiter, so its error falls back to the
  // call site.
  const KeywordCases cases[] = {
      {.keyword = Keyword::Grammar,
       .valid = {{.input = "grammar G", .rest = "G"}, {.input = "grammar", .rest = ""}},
       .invalid = {{.input = "r#grammar", .message = "expected `grammar`", .at = "1:1"},
                   {.input = "Grammar", .message = "expected `grammar`", .at = "1:1"},
                   {.input = "grammars", .message = "expected `grammar`", .at = "1:1"},
                   {.input = "\"grammar\"", .message = "expected `grammar`", .at = "1:1"},
                   {.input = "(grammar)", .message = "expected `grammar`", .at = "1:1"},
                   {.input = "", .message = "unexpected end of input, expected `grammar`", .at = "call site"}}},
      {.keyword = Keyword::From,
       .valid = {{.input = "from(x)", .rest = "(x)"}},
       .invalid = {{.input = "try_from(x)", .message = "expected `from`", .at = "1:1"},
                   {.input = "r#from(x)", .message = "expected `from`", .at = "1:1"},
                   {.input = "", .message = "unexpected end of input, expected `from`", .at = "call site"}}},
      {.keyword = Keyword::TryFrom,
       .valid = {{.input = "try_from(x)", .rest = "(x)"}},
       .invalid = {{.input = "from(x)", .message = "expected `try_from`", .at = "1:1"},
                   {.input = "try_ from", .message = "expected `try_from`", .at = "1:1"},
                   {.input = "", .message = "unexpected end of input, expected `try_from`", .at = "call site"}}},
  };
  for (const KeywordCases& k : cases) {
    SCOPED_TRACE(keyword_text(k.keyword));
    auto parse = [&](host::Cursor& c) {
      const bool peeked = peek_keyword(c, k.keyword);
      // Copied before the parse because success moves `c`, while the returned token and span
      // belong to where it stood.
      const host::Cursor before = c;
      host::Result<KeywordToken> r = parse_keyword(c, k.keyword);
      // The lookahead agrees with the parse and consumes nothing.
      EXPECT_EQ(peeked, r.ok());
      if (r) {
        EXPECT_EQ(r.value().token, before.index());
        EXPECT_EQ(r.value().span, before.peek().span);
      } else {
        // A refused keyword leaves the cursor in place, so the caller can still try another
        // reading of the same token.
        EXPECT_EQ(c.pos, before.pos);
      }
      return r;
    };
    for (const ValidCase& v : k.valid) syntax::testing::expect_valid(v, parse);
    for (const InvalidCase& v : k.invalid) syntax::testing::expect_invalid(v, parse);
  }
}

// At the end of a group the message is prefixed and points at the group's
// closing delimiter.
TEST(Keywords, EndOfGroupPointsAtTheClosingDelimiter) {
  const source::Lexed in = host::lex_for_test("(  )");
  host::ParseContext ctx;
  host::Cursor whole = host::Cursor::whole(in.tokens, ctx);
  // The inner cursor's scope is the group's empty content, so it is at its end from the start.
  host::Cursor inner = whole.enter_group();
  // At the end of the scope the lookahead answers false instead of looking at the delimiter.
  EXPECT_FALSE(peek_keyword(inner, Keyword::From));
  host::Result<KeywordToken> r = parse_keyword(inner, Keyword::From);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "unexpected end of input, expected `from`");
  // The parentheses enclose two spaces, so `(` is column 1 and `)` is column 4.
  EXPECT_EQ(syntax::testing::position(in.map, r.error().start), "1:4");
}

}  // namespace
}  // namespace lv::grammar
