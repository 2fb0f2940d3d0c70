// Types: paths, qualified paths, references, raw pointers, slices, arrays, tuples,
// parenthesised types, `!`, `_`, `impl`/`dyn` bounds, bare `fn` types, macro
// invocations, `Self`, and invisible groups (types passed through `$t:ty`).
#pragma once

#include <vector>

#include "syntax/common.h"

namespace lv::syntax {

struct Type {
  TokenRange range;
  // A tuple type `(A, B)` or `(A,)`: the ranges of its elements. `()` and `(A)`
  // are no tuples: is_tuple is false and the list empty.
  bool is_tuple = false;
  std::vector<TokenRange> tuple_elems;
};

// A type, `+` bounds of `impl`/`dyn` included.
//   ^Vec<u8>   ^&'a mut [T; 3]   ^impl Iterator<Item = u8> + 'a
Result<Type> parse_type(Cursor& c);
// A type that stops before `+` (after `as`, inside `&`, ...).
Result<Type> parse_type_no_plus(Cursor& c);

// Type parameter bounds: `Clone + 'a + ?Sized + for<'b> Fn(&'b u8)`, stopping
// before `,`, `>`, `=`, `{`, `;` or `where`.
Status parse_bounds(Cursor& c);

void render_type(TokenWriter& out, const TokenBuffer& buf, const Type& ty);

}  // namespace lv::syntax
