// Translation unit of the core (see proc/build.rs): the C ABI entries, the wire
// format, the define! driver and the NamedRule derive, the grammar model and its
// checks, diagnostics, the outcome of an entry and the compile-error form
// (host/), the source lexer and the printer (source/), the key index (support/).
// Optimization: -Og
// Its files share one scope, with the other units too when the build script
// compiles several as one: a file-local helper (static, or in an anonymous
// namespace) needs a name that no other file of the core uses.
#include "define.cpp"
#include "derive/derive_named.cpp"
#include "entry.cpp"
#include "grammar/keywords.cpp"
#include "grammar/left_recursion.cpp"
#include "grammar/model.cpp"
#include "grammar/shadowed_types.cpp"
#include "host/compile_error.cpp"
#include "host/diagnostic.cpp"
#include "host/error.cpp"
#include "host/outcome.cpp"
#include "host/wire.cpp"
#include "source/lexer.cpp"
#include "source/print.cpp"
#include "support/key_index.cpp"
