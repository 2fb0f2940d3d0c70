// Translation unit of the core (see proc/build.rs): the token model, cursors,
// the output writer and what writes into it, code generation of rule items,
// generics, alternatives and element statements; diagnostics and the
// compile-error form, the wire format and the C ABI entries.
// Its files share one scope, with the other units too when the build script
// compiles several as one: a file-local helper (static, or in an anonymous
// namespace) needs a name that no other file of the core uses.
#include "codegen/alternatives.cpp"
#include "codegen/elements.cpp"
#include "codegen/rule_generics.cpp"
#include "codegen/rule_items.cpp"
#include "codegen/runtime_items.cpp"
#include "codegen/traced_body.cpp"
#include "entry.cpp"
#include "host/cursor.cpp"
#include "host/diagnostic.cpp"
#include "host/error.cpp"
#include "host/key_index.cpp"
#include "host/output.cpp"
#include "host/tokens.cpp"
#include "host/wire.cpp"
