// Paths: `a::b::C`, `::std::vec::Vec<u8>`, `Vec::<u8>::new`, `<T as Trait>::X`,
// `Fn(A, B) -> C`, with generic arguments (lifetimes, types, const arguments,
// `Item = T` bindings and `Item: Bound` constraints).
#pragma once

#include "syntax/common.h"

namespace lv::syntax {

// Where a path stands decides how `<` after a segment reads.
enum class PathStyle {
  Type,  // `Vec<u8>`: `<` opens generic arguments (and `::<` too)
  Expr,  // `Vec::<u8>::new`: only `::<` opens generic arguments
  Mod,   // `a::b` in `pub(in a::b)`: no generic arguments
};

struct Path {
  TokenRange range;
};

// A path, qualified (`<T as Trait>::X`) or not, with optional leading `::`.
//   ^std::collections::HashMap<K, V>
Result<Path> parse_path(Cursor& c, PathStyle style);

// Generic arguments between `<` and `>` (the cursor at `<`; for Expr style the
// caller has consumed the `::`).
//   Vec^<'a, T, { N + 1 }, Item = u8, Assoc: Clone>
Status parse_generic_args(Cursor& c);

}  // namespace lv::syntax
