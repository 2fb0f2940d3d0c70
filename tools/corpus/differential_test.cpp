/*
 * Covers the parts of the differential check that can be tested without running a compiler:
 * sorting its short error output by line, and this layer's own verdict on a text.
 */
#include "differential.h"

#include <gtest/gtest.h>

namespace lv::corpus {
namespace {

TEST(CorpusDifferential, ReadsTheCompilersShortErrors) {
  std::string_view output =
      "/w/p.rs:7:14: error: no rules expected `x`: no rules expected this token in macro call\n"
      "/w/p.rs:7:20: error: a second error on the same line\n"
      "/w/p.rs:9:1: warning: unused macro definition: `pt`\n"
      "/w/p.rs:12:3: error[E0425]: cannot find value `y` in this scope\n"
      "/w/other.rs:3:1: error: not this file\n"
      "/w/p.rs.bak:4:1: error: nor this one\n"
      "error: aborting due to 3 previous errors\n";
  std::map<uint32_t, std::string> want = {
      {7, "no rules expected `x`: no rules expected this token in macro call"},
      {12, "cannot find value `y` in this scope"},
  };
  EXPECT_EQ(errors_by_line(output, "/w/p.rs"), want);
}

TEST(CorpusDifferential, OurVerdictNeedsTheWholeText) {
  struct Case {
    FragmentParser parser;
    std::string_view text;
    bool ok;
  };
  // `Vec < u8 > x` starts with a complete type and is rejected for the `x` left over, whereas `1
  // +` ends before its operand.
  const Case cases[] = {
      {FragmentParser::Type, "Vec < u8 >", true},
      {FragmentParser::Type, "Vec < u8 > x", false},
      {FragmentParser::Expr, "1 +", false},
      {FragmentParser::Pattern, "Some ( x ) | None", true},
      {FragmentParser::DeriveInput, "struct S ;", true},
      // The source lexer's errors are a rejection too.
      {FragmentParser::Expr, "\"open", false},
  };
  for (const Case& k : cases) {
    Verdict v = our_verdict(Probe{k.parser, std::string(k.text), "test", false});
    EXPECT_EQ(v.ok, k.ok) << "text: " << k.text << "\nmessage: " << v.message;
  }
}

}  // namespace
}  // namespace lv::corpus
