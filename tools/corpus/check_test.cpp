/*
 * Lexes short Rust texts, runs check_fragment over them with a chosen parser and compares the
 * result with what is expected. A table holds accepted texts and texts read only in part; for the
 * latter the reported span id is turned back into a line and column through the lexer's map. A
 * separate test covers an error raised by the parser itself.
 */
#include "check.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "source/lexer.h"

namespace lv::corpus {
namespace {

struct CheckCase {
  std::string_view input;
  FragmentParser parser;
  bool ok;
  std::string_view message = "";
  std::string_view at = "";  // line:col of the reported position
};

TEST(CorpusCheck, RequiresTheWholeFragmentWithoutError) {
  const CheckCase cases[] = {
      {.input = "Vec<(u8, &'a str)>", .parser = FragmentParser::Type, .ok = true},
      {.input = "a + b * c", .parser = FragmentParser::Expr, .ok = true},
      {.input = "Some(x) | None", .parser = FragmentParser::Pattern, .ok = true},
      {.input = "struct S<T>(T);", .parser = FragmentParser::DeriveInput, .ok = true},
      // Stopping early is a failure, reported where the rest starts.
      {.input = "a\n  , b",
       .parser = FragmentParser::Expr,
       .ok = false,
       .message = "stopped before the end, leaving `, b`",
       .at = "2:3"},
      {.input = "x: u8",
       .parser = FragmentParser::Pattern,
       .ok = false,
       .message = "stopped before the end, leaving `: u8`",
       .at = "1:2"},
  };
  for (const CheckCase& k : cases) {
    auto r = source::lex(k.input);
    ASSERT_TRUE(std::holds_alternative<source::Lexed>(r)) << "input: " << k.input;
    const source::Lexed& l = std::get<source::Lexed>(r);
    CheckResult got = check_fragment(l.tokens, k.parser);
    EXPECT_EQ(got.ok, k.ok) << "input: " << k.input << "\nmessage: " << got.message;
    // Message and position are set only on failure, so accepted rows end here; a wrong `ok` has
    // already been recorded above.
    if (k.ok || got.ok) continue;
    EXPECT_EQ(got.message, k.message) << "input: " << k.input;
    // The id indexes the map on the next line, so a bad one has to end the test first.
    ASSERT_LT(got.at.v, l.map.size()) << "input: " << k.input;
    source::SourcePos p = l.map[got.at].start;
    // Both numbers count from 1: a comma after a newline and two spaces is at 2:3.
    EXPECT_EQ(std::to_string(p.line) + ":" + std::to_string(p.col), k.at) << "input: " << k.input;
  }
}

TEST(CorpusCheck, PassesOnTheParsersError) {
  auto r = source::lex("1 +");
  ASSERT_TRUE(std::holds_alternative<source::Lexed>(r));
  CheckResult got = check_fragment(std::get<source::Lexed>(r).tokens, FragmentParser::Expr);
  EXPECT_FALSE(got.ok);
  EXPECT_NE(got.message.find("expected an expression"), std::string::npos) << got.message;
}

}  // namespace
}  // namespace lv::corpus
