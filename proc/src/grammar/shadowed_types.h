// Rule names used as types. Every rule is a type of the grammar's module, so
// inside the grammar a rule `Expr` hides a type `Expr` of the code around it,
// which the module's `use super::*;` would otherwise bring in: `Expr -> Expr`
// beside the user's `enum Expr` declares the rule's own unit type as its
// output, and the compiler's errors then name the rule type (no variant `Num`
// on `G::Expr`) without saying why. A declared output type, or a parameter
// type or return type of a mapping closure, that names a rule by one bare
// identifier is refused, with the way to name the other type.
//
// Only a path of one segment counts: `Vec<Expr>`, `&Expr` and `(Expr, u8)`
// name the rule, `super::Expr` and `self::Expr` say which type they mean. A
// name the rule declares as a generic parameter is that parameter, not a rule.
#pragma once

#include <vector>

#include "grammar/model.h"
#include "host/spans.h"
#include "host/tokens.h"

namespace lv::grammar {

// One identifier of a type that names a rule of the grammar.
struct ShadowedType {
  TokenIndex ident;
};

// Every such identifier in the output types and mapping closures of `rules`,
// rule by rule in definition order, each rule's output type first.
std::vector<ShadowedType> find_shadowed_types(const TokenBuffer& buf, const RuleMap& rules);

// "`Expr` here is this grammar's rule `Expr`, ...", the name as written.
std::string shadowed_type_message(const TokenBuffer& buf, const ShadowedType& found);

// Reports each one as an error diagnostic at its identifier and ends the
// invocation when there is one; returns when there is none. Run it inside
// host::run_reporting.
void check_shadowed_types(const TokenBuffer& buf, const RuleMap& rules);

}  // namespace lv::grammar
