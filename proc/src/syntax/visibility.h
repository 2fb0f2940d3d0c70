// Visibility: `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`.
#pragma once

#include "syntax/common.h"

namespace lv::syntax {

struct Visibility {
  TokenRange range;  // empty when no visibility was written
  bool present() const { return !range.empty(); }
};

// An optional visibility: empty when the next token is not `pub`. `pub (A, B)`
// followed by something other than what a restriction allows is `pub` alone, the
// group being a tuple type that follows. An invisible group (a `$v:vis` macro
// variable) that is empty or holds a visibility is read as one; its range is
// the group, which counts as present even when empty.
//   ^pub(crate) fn
Result<Visibility> parse_visibility(Cursor& c);

void render_visibility(TokenWriter& out, const TokenBuffer& buf, const Visibility& vis);

}  // namespace lv::syntax
