/*
 * Checks how an optional visibility is split from the tokens after it. Valid inputs are compared
 * in two halves, the text of the parsed range and the text the cursor has not read, so a group
 * taken or left by mistake shows up in both. Malformed inputs go through the shared helper, which
 * compares message and position.
 */
#include "syntax/visibility.h"

#include <gtest/gtest.h>

#include "syntax/parse_testing.h"

namespace lv::syntax {
namespace {

using testing::InvalidCase;

TEST(VisibilityParse, RestrictionsOnlyInTheirExactForms) {
  struct Case {
    std::string_view input;
    // Text the visibility must cover; empty means that none was found, which is a success and not
    // an error.
    std::string_view vis;
    std::string_view rest;
  };
  // `pub (self, u8)` begins like a restriction but has more after `self`, so the group stays
  // unread. Likewise `$[pub u8]` holds a token beyond the visibility and is left alone as a whole.
  const Case cases[] = {
      {.input = "pub fn", .vis = "pub", .rest = "fn"},
      {.input = "pub(crate) fn", .vis = "pub(crate)", .rest = "fn"},
      {.input = "pub(self) x", .vis = "pub(self)", .rest = "x"},
      {.input = "pub(super) x", .vis = "pub(super)", .rest = "x"},
      {.input = "pub(in crate::a) x", .vis = "pub(in crate::a)", .rest = "x"},
      {.input = "pub(in super::super) x", .vis = "pub(in super::super)", .rest = "x"},
      {.input = "pub(in ::a::b) x", .vis = "pub(in ::a::b)", .rest = "x"},
      {.input = "pub(crate)", .vis = "pub(crate)", .rest = ""},
      // A group that is no restriction is a tuple or parenthesised type after `pub`.
      {.input = "pub (A, B)", .vis = "pub", .rest = "(A, B)"},
      {.input = "pub (crate::A)", .vis = "pub", .rest = "(crate::A)"},
      {.input = "pub (u8)", .vis = "pub", .rest = "(u8)"},
      {.input = "pub (self, u8)", .vis = "pub", .rest = "(self, u8)"},
      {.input = "pub ()", .vis = "pub", .rest = "()"},
      {.input = "pub [u8; 3]", .vis = "pub", .rest = "[u8; 3]"},
      // A `$v:vis` variable: an invisible group, empty or holding a visibility.
      {.input = "$[] struct", .vis = "$[]", .rest = "struct"},
      {.input = "$[pub(crate)] struct", .vis = "$[pub(crate)]", .rest = "struct"},
      {.input = "$[u8], x", .vis = "", .rest = "$[u8], x"},
      {.input = "$[pub u8]", .vis = "", .rest = "$[pub u8]"},
      {.input = "fn", .vis = "", .rest = "fn"},
      {.input = "r#pub x", .vis = "", .rest = "r#pub x"},
      {.input = "", .vis = "", .rest = ""},
  };
  for (const Case& k : cases) {
    testing::Parsed p = testing::lex_for_test(k.input);
    Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
    auto r = parse_visibility(c);
    ASSERT_TRUE(r.ok()) << "input: " << k.input << "\n" << r.error().message;
    // `$[]` counts as present although it holds nothing: its range covers the invisible group's
    // own delimiters and so is not empty.
    EXPECT_EQ(r.value().present(), !k.vis.empty()) << "input: " << k.input;
    EXPECT_EQ(testing::range_text(p.lexed.tokens, r.value().range), testing::normalize(k.vis)) << "input: " << k.input;
    EXPECT_EQ(testing::flat_text(p.lexed.tokens, c.pos, c.end), testing::normalize(k.rest)) << "input: " << k.input;
  }
}

TEST(VisibilityParse, MalformedRestrictionsGiveOneError) {
  // Only `in` can lead to these errors, because that word alone settles that the group is a
  // restriction. The path takes no generic arguments, so `pub(in a<T>)` ends the path at `a` and
  // reports the `<` in column 9.
  const InvalidCase cases[] = {
      {.input = "pub(in)", .message = "unexpected end of input, expected identifier", .at = "1:7"},
      {.input = "pub(in a b)", .message = "unexpected token", .at = "1:10"},
      {.input = "pub(in a<T>)", .message = "unexpected token", .at = "1:9"},
      {.input = "pub(in fn)", .message = "expected identifier, found keyword `fn`", .at = "1:8"},
      {.input = "pub(in <T>::a)", .message = "expected identifier", .at = "1:8"},
  };
  for (const InvalidCase& k : cases) testing::expect_invalid(k, [](Cursor& c) { return parse_visibility(c); });
}

}  // namespace
}  // namespace lv::syntax
