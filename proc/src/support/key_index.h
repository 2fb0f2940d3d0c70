// An index from key text to positions 0..n-1 of a list that keeps the keys
// itself: an open-addressing hash table of positions, built up in insertion
// order. It is what OrderedMap (ordered_map.h), the core's one map type, looks
// keys up with, in place of std::unordered_map, whose instantiations cost far
// more to compile than the lookups are worth here.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace lv::support {

class KeyIndex {
 public:
  static constexpr uint32_t npos = UINT32_MAX;

  // The position whose key is `key`, or npos. `key_at(i)` gives the key at
  // position i as a std::string_view.
  template <class KeyAt>
  uint32_t find(std::string_view key, const KeyAt& key_at) const {
    if (slots_.empty()) return npos;
    uint32_t hash = hash_of(key);
    for (uint32_t slot = hash & mask();; slot = (slot + 1) & mask()) {
      uint32_t entry = slots_[slot];
      if (entry == 0) return npos;
      if (hashes_[entry - 1] == hash && key_at(entry - 1) == key) return entry - 1;
    }
  }

  // Adds the next position, size(), under `key`. Requires `key` not to be in the
  // index already.
  void add(std::string_view key);

  uint32_t size() const { return static_cast<uint32_t>(hashes_.size()); }

  // FNV-1a of the key's bytes.
  static uint32_t hash_of(std::string_view key);

 private:
  uint32_t mask() const { return static_cast<uint32_t>(slots_.size()) - 1; }
  // Puts position `pos` into its slot; requires a free slot.
  void place(uint32_t pos);

  // Each position's hash, so that growing needs no keys.
  std::vector<uint32_t> hashes_;
  // A power of two, at most half full; 0 is a free slot, else position + 1.
  std::vector<uint32_t> slots_;
};

}  // namespace lv::support
