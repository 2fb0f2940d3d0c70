// Generic parameter lists and where clauses, with the renderings that impls need.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "syntax/common.h"

namespace lv::syntax {

enum class GenericParamKind : uint8_t { Lifetime, Type, Const };

// One parameter. Token handles point into the input; a parameter made by the code
// generator (the added `'input`) has `fresh_name` set instead of `name`.
struct GenericParam {
  GenericParamKind kind = GenericParamKind::Type;
  TokenRange attrs;                    // outer attributes before the parameter
  std::optional<TokenIndex> const_kw;  // Const: the `const` keyword
  TokenRange name;                     // Lifetime: `'` and identifier; else the identifier
  std::optional<TokenIndex> colon;     // the `:` before the bounds (or the const's type)
  TokenRange bounds;                   // Lifetime/Type: the bounds; Const: the type
  std::optional<TokenIndex> eq;        // the `=` before a default
  TokenRange default_value;            // the default; empty when none
  std::optional<TokenIndex> comma;     // the `,` after the parameter, when written
  bool fresh_comma = false;            // a `,` supplied with the call-site span
  // A lifetime written by the code generator: its name without `'`, and span.
  std::optional<std::string> fresh_name;
  SpanId fresh_span;
  bool has_comma() const { return comma.has_value() || fresh_comma; }
};

struct Generics {
  std::optional<TokenIndex> lt;  // `<`, when a list was written
  std::optional<TokenIndex> gt;  // `>`
  std::vector<GenericParam> params;
  bool empty() const { return params.empty(); }
};

// An optional list: empty Generics when the next token is not `<`. Parameters as
// in a struct definition, in any order, a trailing comma allowed.
//   struct S^<'a, T: Clone + 'a = u8, const N: usize = 3>
Result<Generics> parse_generics(Cursor& c);

struct WherePredicate {
  TokenRange range;  // without the comma
  std::optional<TokenIndex> comma;
};

struct WhereClause {
  std::optional<TokenIndex> where_kw;  // absent when no clause was written
  std::vector<WherePredicate> predicates;
  bool has_predicates() const { return !predicates.empty(); }
};

// An optional where clause, present when the next token is `where`. Predicates
// (`'a: 'b + 'c`, `T: Clone`, `for<'a> F: Fn(&'a u8)`, `Vec<T>: Debug`) end before
// `{`, `;`, `=` or the end of the scope.
//   ^where T: Clone, 'a: 'b {
Result<WhereClause> parse_where_clause(Cursor& c);

enum class Defaults { Keep, Drop };

// The list with lifetimes first: nothing when empty; else "<", every lifetime in
// order, then every type and const parameter in order, each with its attributes,
// bounds and (with Defaults::Keep) default, followed by its comma when it has one;
// a call-site comma is supplied between the last lifetime and a following type or
// const parameter when the lifetime has none. The list's own `<`/`>` and commas
// keep their spans; brackets it lacks get the call-site span. Brackets and commas
// are written as fresh tokens with those spans, spaced alone: their jointness in
// the input spoke of neighbours they no longer have.
void render_generic_list(TokenWriter& out, const TokenBuffer& buf, const Generics& g, Defaults defaults);
// Impl generics: the generic list without defaults.
void render_impl_generics(TokenWriter& out, const TokenBuffer& buf, const Generics& g);
// Type generics: "<", lifetime names first, then type and const parameter names,
// separated by ","; nothing when empty.
void render_type_generics(TokenWriter& out, const TokenBuffer& buf, const Generics& g);
// "where" and the predicates as written; nothing without predicates.
void render_where_clause(TokenWriter& out, const TokenBuffer& buf, const WhereClause& w);

}  // namespace lv::syntax
