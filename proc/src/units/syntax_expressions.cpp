// Translation unit of the core (see proc/build.rs): the Rust-syntax layer's
// expressions and patterns, with attributes, visibility, identifiers and
// operators.
// Its files share one scope, with the other units too when the build script
// compiles several as one: a file-local helper (static, or in an anonymous
// namespace) needs a name that no other file of the core uses.
#include "syntax/attributes.cpp"
#include "syntax/expressions.cpp"
#include "syntax/ident.cpp"
#include "syntax/operators.cpp"
#include "syntax/patterns.cpp"
#include "syntax/visibility.cpp"
