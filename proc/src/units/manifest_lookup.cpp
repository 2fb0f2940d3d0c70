// Translation unit of the core (see proc/build.rs): the manifest lookup, its
// file access and TOML reader, and the runtime library path. It runs once per
// manifest and process (its answers are cached).
// Optimization: -Og
// Its files share one scope, with the other units too when the build script
// compiles several as one: a file-local helper (static, or in an anonymous
// namespace) needs a name that no other file of the core uses.
#include "manifest/files.cpp"
#include "manifest/manifest.cpp"
#include "manifest/runtime_path.cpp"
#include "manifest/toml.cpp"
