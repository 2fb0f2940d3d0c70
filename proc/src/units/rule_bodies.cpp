// Translation unit of the core (see proc/build.rs): the grammar parser and the
// Rust-syntax layer's expressions, paths, operators and identifiers, which read
// every rule body.
// Optimization: -O1
// Its files share one scope, with the other units too when the build script
// compiles several as one: a file-local helper (static, or in an anonymous
// namespace) needs a name that no other file of the core uses.
#include "grammar/parser.cpp"
#include "syntax/expressions.cpp"
#include "syntax/ident.cpp"
#include "syntax/operators.cpp"
#include "syntax/paths.cpp"
