/*
 * Tests the encoder on both sides of each change in length, and the counter on mixed lengths.
 */
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace lv::support {
namespace {

TEST(Utf8, EachLengthAtItsBounds) {
  const struct {
    uint32_t cp;
    // A std::string, because a C string would lose the NUL byte of the first case.
    std::string bytes;
  } cases[] = {
      {0x0, std::string(1, '\0')},
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    // The leading `x` shows that the encoding is appended, not assigned.
    std::string out = "x";
    append_utf8(out, c.cp);
    EXPECT_EQ(out, "x" + c.bytes) << "U+" << std::hex << c.cp;
  }
}

TEST(Utf8, CodePointsCountsCharactersNotBytes) {
  EXPECT_EQ(code_points(""), 0u);
  EXPECT_EQ(code_points("abc"), 3u);
  EXPECT_EQ(code_points("caf\xC3\xA9"), 4u);
  // Three bytes, a space and four bytes: eight bytes, three code points.
  EXPECT_EQ(code_points("\xE2\x80\xA6 \xF0\x9F\x98\x80"), 3u);
}

}  // namespace
}  // namespace lv::support
