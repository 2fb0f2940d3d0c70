// Left recursion: a rule that, through the first elements of its alternatives,
// comes back to itself at the position where it started, and so calls itself
// without end. Only what is certain counts: a first element that names a rule
// of the grammar which has one instance only (no generics, no fields), as a
// bare identifier (`Expr`, also silent: `_ Expr`), as `Expr::<>` or `Expr {}`;
// a generic rule that names itself with its own parameters (`List::<T>`); and
// a rule with fields that names itself with the values of its own fields
// (`L { n: self.n }`), which no code at run time could stop: nothing runs
// between one call and the next.
// A reference whose arguments or field values may differ (`Fixed::<2>`,
// `Exactly { n: self.n - 1 }`) can end, and is not followed; neither is any
// element after the first, nor any other expression.
#pragma once

#include <cstddef>
#include <vector>

#include "grammar/model.h"
#include "host/spans.h"
#include "host/tokens.h"

namespace lv::grammar {

// One cycle: the rules in order, as indices into the rule map's entries, the
// first repeated at the end (`R -> R`, `A -> B -> A`), and the first element
// that closes it, in the body of the rule before last.
struct LeftRecursion {
  std::vector<size_t> rules;
  const ElementTy* element = nullptr;
};

// The cycles of `rules`, found by a walk over the rules in definition order
// and over each rule's alternatives in order: one for every first element that
// leads back to a rule whose walk has not finished, so that every rule on a
// cycle is on at least one that is reported. Pointers into `rules`.
std::vector<LeftRecursion> find_left_recursion(const TokenBuffer& buf, const RuleMap& rules);

// "left recursion: A -> B -> A", the rules named as written.
std::string left_recursion_message(const TokenBuffer& buf, const RuleMap& rules, const LeftRecursion& cycle);

// Reports each cycle as an error diagnostic at the element that closes it and
// ends the invocation when there is one; returns when there is none. Run it
// inside host::run_reporting.
void check_left_recursion(const TokenBuffer& buf, const RuleMap& rules, host::SpanTable& spans);

}  // namespace lv::grammar
