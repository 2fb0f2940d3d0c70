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

struct UnnamedField {
  TokenRange attrs;
  TokenRange vis;
  Type ty;
  std::optional<TokenIndex> comma;
};

struct UnnamedFields {
  TokenIndex group;  // the parenthesis group
  std::vector<UnnamedField> fields;
};

// Requires a parenthesis group ("expected parentheses"); reads attributes,
// visibility and type, separated by ",", a trailing "," allowed. `pub (A, B)`
// is a public field of the tuple type `(A, B)`.
//   struct S^(pub u8, #[a] Vec<T>);
Result<UnnamedFields> parse_unnamed_fields(Cursor& c);

}  // namespace lv::syntax
