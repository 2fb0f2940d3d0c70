// Translation unit of the core (see proc/build.rs): the token model, cursors,
// the output writer and the quasi-quoting builder, which every expansion runs
// for each token it writes.
// Optimization: -O1
// Its files share one scope, with the other units too when the build script
// compiles several as one: a file-local helper (static, or in an anonymous
// namespace) needs a name that no other file of the core uses.
#include "host/cursor.cpp"
#include "host/output.cpp"
#include "host/tokens.cpp"
#include "syntax/quote.cpp"
