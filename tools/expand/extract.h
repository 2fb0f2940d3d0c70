// Finds the macro invocations of a source file: every `define! { ... }` (also as
// `lor_vex::define!`, with any delimiter) and every item that carries
// `#[derive(..., NamedRule, ...)]`, at any depth of the token tree.
#pragma once

#include <vector>

#include "host/tokens.h"

namespace lv::expand {

enum class MacroKind { Define, DeriveNamed };

struct Invocation {
  MacroKind kind;
  // The tokens the compiler would hand the macro, with the file's span ids.
  host::TokenBuffer input;
  // Span of the invocation (the macro name, or the derive's attribute), the
  // call site of the expansion.
  host::SpanId site;
};

std::vector<Invocation> find_invocations(const host::TokenBuffer& file);

}  // namespace lv::expand
