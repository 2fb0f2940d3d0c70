// Named-field lists as in a struct definition: `{ #[a] pub x: u8, y: T, }`.
#pragma once

#include <optional>
#include <vector>

#include "syntax/common.h"
#include "syntax/ident.h"
#include "syntax/types.h"

namespace lv::syntax {

struct NamedField {
  TokenRange attrs;
  TokenRange vis;
  Ident name;
  TokenIndex colon;
  Type ty;
  std::optional<TokenIndex> comma;
};

struct NamedFields {
  TokenIndex group;  // the brace group
  std::vector<NamedField> fields;
};

// Requires a brace group ("expected curly braces"); reads attributes, visibility,
// name, ":", type, separated by ",", a trailing "," allowed.
//   struct S ^{ pub a: u8, b: Vec<T> }
Result<NamedFields> parse_named_fields(Cursor& c);

// The brace group as written, with its spans.
void render_named_fields(TokenWriter& out, const NamedFields& f);

}  // namespace lv::syntax
