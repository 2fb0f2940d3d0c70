/*
 * Linear probing over a table that doubles before it would pass half full, so a probe always meets
 * a free slot.
 */
#include "support/key_index.h"

namespace lv::support {

uint32_t KeyIndex::hash_of(std::string_view key) {
  uint32_t hash = 2166136261u;
  for (char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

void KeyIndex::place(uint32_t pos) {
  uint32_t slot = hashes_[pos] & mask();
  while (slots_[slot] != 0) slot = (slot + 1) & mask();
  slots_[slot] = pos + 1;
}

void KeyIndex::add(std::string_view key) {
  hashes_.push_back(hash_of(key));
  // The new hash already counts: the fifth gives 10 > 8, so 8 slots become 16.
  if (hashes_.size() * 2 > slots_.size()) {
    slots_.assign(slots_.empty() ? 8 : slots_.size() * 2, 0);
    for (uint32_t pos = 0; pos < size(); ++pos) place(pos);
  } else {
    place(size() - 1);
  }
}

}  // namespace lv::support
