// Where each span id of lexed source text lies: its line and column. The
// source lexer fills it as it gives each token its span id; the expansion tool
// and the tests turn span ids back into positions with it.
#pragma once

#include <cstdint>
#include <vector>

#include "host/tokens.h"

namespace lv::source {

// 1-based line; 1-based column counted in characters (as the compiler reports).
struct SourcePos {
  uint32_t line = 0;
  uint32_t col = 0;
  friend constexpr bool operator==(SourcePos, SourcePos) = default;
};

struct SourceSpan {
  SourcePos start;
  SourcePos end;  // just past the last character
};

// Span id -> source position. Id 0, the call site, has line 0.
struct SourceMap {
  std::vector<SourceSpan> spans;
  uint32_t size() const { return static_cast<uint32_t>(spans.size()); }
  const SourceSpan& operator[](host::SpanId id) const { return spans[id.v]; }
};

}  // namespace lv::source
