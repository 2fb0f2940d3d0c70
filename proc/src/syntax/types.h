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

// A type, `+` bounds of `impl`/`dyn` (and of a bare trait object `A + B`)
// included. Stops before the first token that cannot continue it; of a `>>` or
// `>=` written together it takes one `>`. An invisible group stands for the type
// it holds (its range is the group; a tuple inside keeps its elements). Errors:
// "expected type" ("..., found keyword `X`"), and the messages of the parts.
//   ^Vec<u8>   ^&'a mut [T; 3]   ^impl Iterator<Item = u8> + 'a
Result<Type> parse_type(Cursor& c);
// A type that stops before `+` (after `as`, inside `&`, after `->`).
//   x as ^u8 + 1
Result<Type> parse_type_no_plus(Cursor& c);

// The form of a parsed type, for callers that decide on it.
enum class TypeForm : uint8_t {
  Other,
  Path,           // a path type (qualified or not, `Fn(A) -> B` included)
  SimpleSegment,  // a path of one plain identifier with optional `<...>`: `Item<'a>`
  TraitObject,    // `dyn A + B`, or a bare `A + B`
};
// parse_type, also telling the form of what it read.
Result<Type> parse_type(Cursor& c, TypeForm& form);

// Type parameter bounds: `Clone + 'a + ?Sized + for<'b> Fn(&'b u8)`, stopping
// before `,`, `>`, `=`, `{`, `;` or `where`: before the first token that cannot
// start a bound. The list may be empty (`T:`) and end in `+` (`T: Clone +`), as
// the compiler allows. A bound is a lifetime, a trait path with optional
// `for<'a>`, `?`, `~const` and `async` in front, a parenthesised trait bound, or
// `use<'a, T>`.
//   T: ^Clone + 'a + ?Sized,
Status parse_bounds(Cursor& c);

// A higher-ranked binder `for<'a, 'b: 'a>` (the lifetimes a bound, a bare fn
// type or a where predicate introduces), the cursor at `for`.
//   ^for<'a> Fn(&'a u8)
Status parse_for_lifetimes(Cursor& c);

// Copies of the type's tokens, spans included.
void render_type(TokenWriter& out, const TokenBuffer& buf, const Type& ty);

}  // namespace lv::syntax
