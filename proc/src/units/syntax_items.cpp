// Translation unit of the core (see proc/build.rs): the Rust-syntax layer's
// types, generics and where clauses, patterns, fields, attributes, visibility
// and derive input, read once per rule or item.
// Optimization: -Og
// Its files share one scope, with the other units too when the build script
// compiles several as one: a file-local helper (static, or in an anonymous
// namespace) needs a name that no other file of the core uses.
#include "syntax/attributes.cpp"
#include "syntax/derive_input.cpp"
#include "syntax/fields.cpp"
#include "syntax/generics.cpp"
#include "syntax/lookahead.cpp"
#include "syntax/patterns.cpp"
#include "syntax/types.cpp"
#include "syntax/visibility.cpp"
