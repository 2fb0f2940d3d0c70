// Finds the macro invocations of a source file: every `define! { ... }` (also as
// `lor_vex::define!`, with any delimiter) and every item that carries
// `#[derive(..., NamedRule, ...)]`, at any depth of the token tree.
//
// The work is linear in the file plus the inputs handed to the macros: each
// token is looked at once at its own nesting level, and each derive copies its
// item once. Only an item's leading attributes are its outer attributes: a
// derive written after the item has begun (`pub #[derive(NamedRule)] struct S;`)
// gives no item of its own, and stays in the tokens of the item it stands in,
// where the derive reports it. The rules of a `macro_rules!` definition are not
// looked into: what they hold is a template, expanded where the macro is used.
#pragma once

#include <vector>

#include "host/tokens.h"

namespace lv::expand {

enum class MacroKind { Define, DeriveNamed };

struct Invocation {
  MacroKind kind;
  // The tokens the compiler would hand the macro, with the file's span ids: the
  // tokens between a define's delimiters; a derive's item without the derive
  // attributes that name NamedRule.
  host::TokenBuffer input;
  // Where the compiler puts the call site: the first token of the macro's path
  // (`lor_vex` of `lor_vex::define!`, `NamedRule` of `#[derive(NamedRule)]`).
  host::SpanId site;
};

// The invocations of `file` in source order.
std::vector<Invocation> find_invocations(const host::TokenBuffer& file);

}  // namespace lv::expand
