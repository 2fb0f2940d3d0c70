// The path under which generated code reaches the runtime package "lor-vex":
// "::" and one identifier, the name the crate being compiled knows the package
// by. Only the identifier's text is found here; rendering it is codegen's part.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lv::manifest {

// The runtime package as its manifest names it.
inline constexpr std::string_view kRuntimePackage = "lor-vex";

// The identifier after the leading "::" of the runtime library path.
struct RuntimePath {
  std::string ident;
};

// Looks the runtime package up in the manifest of the crate being compiled,
// found through the environment variable `CARGO_MANIFEST_DIR`: `lor_vex` when
// that crate is the package itself, else the name it declares the dependency
// under, with "-" turned into "_". Throws lv::host::Panic with the message
// "lor-vex should be present in `Cargo.toml`: " and the reason, when the
// variable is unset or the lookup fails.
RuntimePath cr8_name();

// As cr8_name, with the manifest directory given (nullopt: as if the variable
// were unset).
RuntimePath cr8_name_in(const std::optional<std::string>& manifest_dir);

}  // namespace lv::manifest
