// Derived spans. The core may ask for the join of two spans; the join gets a new
// id past the input's spans and is resolved by the host: with the compiler's join
// where it has one, else as the first span.
#pragma once

#include <cstdint>
#include <vector>

#include "host/tokens.h"

namespace lv::host {

struct SpanJoin {
  SpanId first;
  SpanId last;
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
