// Outer attributes: `#` followed by a bracket group holding a path and its
// arguments. Doc comments arrive as `#[doc = "..."]`.
#pragma once

#include <vector>

#include "syntax/common.h"

namespace lv::syntax {

struct Attribute {
  TokenRange range;  // the `#` and the bracket group
};

// Zero or more outer attributes: keeps reading while the next token is `#`.
//   ^#[derive(Debug)] #[doc = "x"] struct ...
Result<std::vector<Attribute>> parse_outer_attributes(Cursor& c);

void render_attributes(TokenWriter& out, const TokenBuffer& buf, const std::vector<Attribute>& attrs);

}  // namespace lv::syntax
