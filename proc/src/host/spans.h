// Derived spans, which get new ids past the input's spans and are resolved by the
// host:
// - a join of two spans: with the compiler's join where it has one, else as the
//   first span;
// - a located span: the name resolution (hygiene) of one span at the source
//   location of another, so generated names that must see one another resolve in
//   one context while errors still point where the user wrote the element.
#pragma once

#include <cstdint>
#include <vector>

#include "host/tokens.h"

namespace lv::host {

enum class Derivation : uint32_t { Join = 0, Located = 1 };

// Join: `first` joined to `last`. Located: resolves as `first`, located at `last`.
// It crosses the C ABI as three u32 (wire.h checks it).
struct SpanJoin {
  SpanId first;
  SpanId last;
  Derivation kind = Derivation::Join;
};

class SpanTable {
 public:
  // `input_count` is the number of span ids the input uses, call site included:
  // derived ids start there.
  explicit SpanTable(uint32_t input_count = 1) : input_count_(input_count) {}

  // A span from the start of `first` to the end of `last`. Joining a span with
  // itself gives it back unchanged.
  SpanId join(SpanId first, SpanId last) {
    if (first == last) return first;
    joins_.push_back(SpanJoin{first, last});
    return SpanId{input_count_ + static_cast<uint32_t>(joins_.size()) - 1};
  }
  // A span that resolves names as `resolution` does, at the location of
  // `location`. The same span when both are equal.
  SpanId located(SpanId resolution, SpanId location) {
    if (resolution == location) return resolution;
    joins_.push_back(SpanJoin{resolution, location, Derivation::Located});
    return SpanId{input_count_ + static_cast<uint32_t>(joins_.size()) - 1};
  }
  uint32_t input_count() const { return input_count_; }
  // Derived spans in id order; the i-th has id input_count() + i.
  const std::vector<SpanJoin>& joins() const { return joins_; }
  bool is_derived(SpanId s) const { return s.v >= input_count_; }
  const SpanJoin& derived(SpanId s) const { return joins_[s.v - input_count_]; }

 private:
  uint32_t input_count_;
  std::vector<SpanJoin> joins_;
};

}  // namespace lv::host
