// How a package is known to the crate being compiled, read from the crate's
// Cargo manifest: the crate may be the package itself, or depend on it under its
// own name or another one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lv::manifest {

// The answer of a lookup, one of three kinds.
struct PackageLookup {
  enum class Kind : uint8_t {
    // The crate being compiled is the package (`[package] name` is its name).
    IsCrate,
    // The package is a dependency declared under `name`, in identifier form ("-"
    // turned into "_"): `lor-vex = "0.1"` gives `lor_vex`, `parser = { package =
    // "lor-vex" }` gives `parser`.
    Dependency,
    // The lookup gave no answer; `description` says why, naming the manifest:
    // missing or unreadable (with the system's reason), not valid TOML (with the
    // line), or the package not declared.
    Failure,
  };
  Kind kind = Kind::Failure;
  std::string name;         // Dependency only
  std::string description;  // Failure only
};

// Looks `package` up in `<manifest_dir>/Cargo.toml`. Dependencies count from
// `[dependencies]`, then `[dev-dependencies]`, then `[build-dependencies]` (the
// older `dev_dependencies` and `build_dependencies` spellings too), each first at
// the top level, then in every `[target.'...']` table; within a table, the first
// key that names the package wins. A key names the package when its `package`
// field says so, or, without one, when the key is the package's name. A
// dependency inherited with `workspace = true` is resolved against
// `[workspace.dependencies]` of the workspace root: the manifest itself if it has
// a `[workspace]` table, else the directory `package.workspace` names, else the
// nearest parent directory whose Cargo.toml has a `[workspace]` table.
//
// Answers are cached by manifest path and package name, and stay valid while the
// manifest's (and a consulted workspace root's) modification time and size stay
// the same. Safe to call from several threads at once.
PackageLookup lookup_package(const std::string& manifest_dir, std::string_view package);

}  // namespace lv::manifest
