#include "support/ordered_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv::support {
namespace {

// Keys and values stay in the order first inserted; a key inserted again
// changes nothing and gives back the value it has.
TEST(OrderedMap, InsertionOrderAndFirstValueKept) {
  OrderedMap<int> map;
  EXPECT_EQ(map.find("a"), nullptr);
  const std::vector<std::string> keys = {"b", "a", "r#a", ""};
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto [value, added] = map.insert(keys[i], static_cast<int>(i));
    EXPECT_TRUE(added) << keys[i];
    EXPECT_EQ(*value, static_cast<int>(i)) << keys[i];
  }
  const auto [again, added] = map.insert("a", 9);
  EXPECT_FALSE(added);
  EXPECT_EQ(*again, 1);
  ASSERT_EQ(map.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(map.key(i), keys[i]);
    EXPECT_EQ(map.value(i), static_cast<int>(i));
    ASSERT_NE(map.find(keys[i]), nullptr) << keys[i];
    EXPECT_EQ(*map.find(keys[i]), static_cast<int>(i)) << keys[i];
  }
  EXPECT_EQ(map.values(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(map.find("r#"), nullptr);
  *map.find("b") = 7;
  EXPECT_EQ(map.value(0), 7);
}

}  // namespace
}  // namespace lv::support
