// An insertion-ordered map from key text to values, the one map type of the
// core (rules by name, TOML tables by key, the manifest cache by directory):
// keys and values in two lists in the order first inserted, looked up through
// a KeyIndex.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/key_index.h"

namespace lv::support {

template <class V>
class OrderedMap {
 public:
  // The value under `key`, or null.
  const V* find(std::string_view key) const {
    const uint32_t at = index_.find(key, [this](uint32_t i) { return std::string_view(keys_[i]); });
    return at == KeyIndex::npos ? nullptr : &values_[at];
  }
  V* find(std::string_view key) { return const_cast<V*>(std::as_const(*this).find(key)); }

  // Adds `value` under `key` at the end, unless `key` is there already: the
  // value under `key` (valid until the next insert) and whether it was added.
  std::pair<V*, bool> insert(std::string key, V value) {
    if (V* existing = find(key)) return {existing, false};
    index_.add(key);
    keys_.push_back(std::move(key));
    values_.push_back(std::move(value));
    return {&values_.back(), true};
  }

  size_t size() const { return values_.size(); }
  // The key and the value at position `i`, in insertion order.
  const std::string& key(size_t i) const { return keys_[i]; }
  const V& value(size_t i) const { return values_[i]; }
  const std::vector<V>& values() const { return values_; }

 private:
  std::vector<std::string> keys_;
  std::vector<V> values_;
  KeyIndex index_;
};

}  // namespace lv::support
