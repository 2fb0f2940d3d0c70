// Translation unit of the core (see proc/build.rs): the token model, cursors,
// output writer, diagnostics and the compile-error form, the wire format and
// the C ABI entries.
// Its files share one scope, with the other units too when the build script
// compiles several as one: a file-local helper (static, or in an anonymous
// namespace) needs a name that no other file of the core uses.
#include "entry.cpp"
#include "host/cursor.cpp"
#include "host/diagnostic.cpp"
#include "host/error.cpp"
#include "host/key_index.cpp"
#include "host/output.cpp"
#include "host/tokens.cpp"
#include "host/wire.cpp"
