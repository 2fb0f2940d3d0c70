// Fragment extraction for the corpus check: finds, in the tokens of one Rust
// file, the pieces whose extent the token structure alone decides, without an
// item or statement parser:
//   - struct, enum and union items, from their first outer attribute or their
//     visibility through the closing brace group or `;`;
//   - the type and the value of `const NAME: TYPE = EXPR;` and
//     `static [mut] NAME: TYPE = EXPR;` (associated consts with a value too);
//   - the type of `type Alias<..> = TYPE [where ..];`;
//   - the pattern, type and initialiser of `let PAT [: TYPE] [= EXPR [else {..}]];`
//     at the start of a statement in a brace group;
//   - the parameters' patterns and types and the return type of
//     `fn name<..>(PAT: TYPE, ..) -> TYPE`; `self` parameters give only their
//     type, when they have one.
// Macro invocation groups (`m!(..)`, `macro_rules! m {..}`, `macro m(..) {..}`)
// and attribute groups are not looked into: their contents are no Rust syntax.
// The walk over nested groups keeps its own stack.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/tokens.h"

namespace lv::corpus {

enum class FragmentKind : uint8_t {
  DeriveInput,  // a whole struct, enum or union item
  ConstType,
  ConstExpr,
  StaticType,
  StaticExpr,
  AliasType,
  LetPattern,
  LetType,
  LetExpr,      // the initialiser of a plain `let`
  LetElseExpr,  // the initialiser of a `let ... else { .. };`
  FnParamPattern,
  FnParamType,
  FnReturnType,
};
inline constexpr size_t kFragmentKinds = 13;

// The parse function a fragment of a kind must satisfy.
enum class FragmentParser : uint8_t { DeriveInput, Type, Expr, Pattern };

// "derive", "const-type", ..., "let-else-expr", "fn-param-pat", ...
std::string_view kind_name(FragmentKind k);
FragmentParser parser_of(FragmentKind k);

struct Fragment {
  FragmentKind kind;
  host::TokenRange range;  // flat token indices of the file's buffer
};

struct Extraction {
  // In source order of their first token.
  std::vector<Fragment> fragments;
  // Fragments left out because they hold a `$` (a macro metavariable), per kind.
  std::array<uint32_t, kFragmentKinds> skipped_metavar{};
};

// The fragments of a whole file's tokens.
Extraction extract_fragments(const host::TokenBuffer& buf);

// The tokens of `range` (whole token trees of one level) as a buffer of their
// own, each token keeping its span id, so that errors still point into the file.
// A punctuation token at the end is made alone: what followed it is not part of
// the fragment.
host::TokenBuffer copy_range(const host::TokenBuffer& buf, host::TokenRange range);

}  // namespace lv::corpus
