// Translation unit of the core (see proc/build.rs): Rust text to tokens and
// back: the source lexer, printing, and the quasi-quoting builder, which lexes
// its templates.
// Its files share one scope, with the other units too when the build script
// compiles several as one: a file-local helper (static, or in an anonymous
// namespace) needs a name that no other file of the core uses.
#include "host/lexer.cpp"
#include "host/print.cpp"
#include "syntax/quote.cpp"
