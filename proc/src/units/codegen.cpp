// Translation unit of the core (see proc/build.rs): code generation of rule
// items, generics, alternatives, element statements and traced bodies.
// Optimization: -O1
// Its files share one scope, with the other units too when the build script
// compiles several as one: a file-local helper (static, or in an anonymous
// namespace) needs a name that no other file of the core uses.
#include "codegen/alternatives.cpp"
#include "codegen/elements.cpp"
#include "codegen/rule_generics.cpp"
#include "codegen/rule_items.cpp"
#include "codegen/runtime_items.cpp"
#include "codegen/traced_body.cpp"
