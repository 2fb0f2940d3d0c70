#include "support/key_index.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace lv::support {
namespace {

// A list of keys with its index, as the maps of the core keep them.
struct Keyed {
  std::vector<std::string> keys;
  KeyIndex index;

  uint32_t find(std::string_view key) const {
    return index.find(key, [this](uint32_t i) { return std::string_view(keys[i]); });
  }
  void add(std::string key) {
    index.add(key);
    keys.push_back(std::move(key));
  }
};

TEST(KeyIndex, FindsEveryKeyAtItsPosition) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> absent;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 1000; ++i) many.push_back("rule" + std::to_string(i));
  const Case cases[] = {
      {.name = "empty", .keys = {}, .absent = {"", "a"}},
      {.name = "the empty key", .keys = {"", "a"}, .absent = {"b", " "}},
      {.name = "keys one byte apart", .keys = {"ab", "ba", "a", "b", "abc"}, .absent = {"aa", "bb", "ac", "abcd"}},
      {.name = "raw and plain identifiers", .keys = {"r#type", "type"}, .absent = {"r#", "r#typ"}},
      // Many keys: the table grows several times, and slots collide.
      {.name = "a thousand", .keys = many, .absent = {"rule1000", "rule", "rule01", "Rule1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keyed keyed;
    for (const std::string& k : c.keys) keyed.add(k);
    ASSERT_EQ(keyed.index.size(), c.keys.size());
    for (uint32_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(keyed.find(c.keys[i]), i) << c.keys[i];
    for (const std::string& k : c.absent) EXPECT_EQ(keyed.find(k), KeyIndex::npos) << k;
  }
}

// A copied index finds the copied keys, and the two grow apart.
TEST(KeyIndex, CopiesAreIndependent) {
  Keyed first;
  for (int i = 0; i < 20; ++i) first.add("k" + std::to_string(i));
  Keyed second = first;
  second.add("only in the copy");
  EXPECT_EQ(first.find("only in the copy"), KeyIndex::npos);
  EXPECT_EQ(second.find("only in the copy"), 20u);
  EXPECT_EQ(second.find("k7"), 7u);
}

}  // namespace
}  // namespace lv::support
