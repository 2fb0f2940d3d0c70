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

// The keywords that may stand as a path segment: `self`, `Self`, `super`, `crate`.
bool is_segment_keyword(std::string_view text);

// A path, qualified (`<T as Trait>::X`) or not, with optional leading `::`.
// Segments are identifiers or `self`, `Self`, `super`, `crate`; other keywords
// are "expected identifier, found keyword `X`".
//   ^std::collections::HashMap<K, V>
Result<Path> parse_path(Cursor& c, PathStyle style);

// What a parsed path looked like, for callers that decide on its form (a macro
// invocation needs a path without arguments; an `Item = T` binding starts with a
// one-segment path).
struct PathShape {
  bool qualified = false;      // `<T>::X`, `<T as Trait>::X`
  bool leading_colon = false;  // `::std::...`
  uint32_t segments = 0;       // after the qualified self type, if any
  bool generic_args = false;   // some segment has `<...>` or `(...)` arguments
  bool paren_args = false;     // some segment has `(...)` arguments (`Fn(A) -> B`)
  bool keyword_first = false;  // the first segment is `self`, `Self`, `super` or `crate`
  // One plain identifier, optionally with `<...>` arguments: `Item`, `Item<'a>`.
  bool is_simple_segment() const {
    return !qualified && !leading_colon && segments == 1 && !paren_args && !keyword_first;
  }
};
Result<Path> parse_path(Cursor& c, PathStyle style, PathShape& shape);

// Generic arguments between `<` and `>` (the cursor at `<`; for Expr style the
// caller has consumed the `::`). Arguments: lifetimes, types, const arguments
// (literals, `-` literals, `true`/`false`, blocks; a bare path reads as a type),
// `Item = T` bindings and `Item: Bound` constraints (also `Item<'a> = T`), a
// trailing comma allowed. Consumes one `>` of a `>>` or `>=` written together.
//   Vec^<'a, T, { N + 1 }, Item = u8, Assoc: Clone>
Status parse_generic_args(Cursor& c);

}  // namespace lv::syntax
