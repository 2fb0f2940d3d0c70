// Translation unit of the core (see proc/build.rs): the grammar model and its
// parser, the define! driver and the NamedRule derive.
// Its files share one scope, with the other units too when the build script
// compiles several as one: a file-local helper (static, or in an anonymous
// namespace) needs a name that no other file of the core uses.
#include "define.cpp"
#include "derive/derive_named.cpp"
#include "grammar/keywords.cpp"
#include "grammar/left_recursion.cpp"
#include "grammar/model.cpp"
#include "grammar/parser.cpp"
