/*
 * Turns the manifest lookup into the runtime package's identifier or a host::Panic: cr8_name reads
 * the environment and hands over to cr8_name_in, which refuses a missing or empty directory before
 * looking anything up.
 */
#include "manifest/runtime_path.h"

#include <cstdlib>

#include "host/panic.h"
#include "manifest/manifest.h"

namespace lv::manifest {

namespace {

// Being [[noreturn]], it lets cr8_name_in end without a return value.
[[noreturn]] void fail(const std::string& reason) {
  throw host::Panic("lor-vex should be present in `Cargo.toml`: " + reason);
}

}  // namespace

RuntimePath cr8_name_in(const std::optional<std::string>& manifest_dir) {
  if (!manifest_dir) {
    fail("no `CARGO_MANIFEST_DIR` in the environment");
  }
  if (manifest_dir->empty()) {
    fail("`CARGO_MANIFEST_DIR` is empty");
  }
  PackageLookup found = lookup_package(*manifest_dir, kRuntimePackage);
  if (found.kind == PackageLookup::Kind::IsCrate) {
    // The package's own crate declares `extern crate self as lor_vex;`.
    return RuntimePath{"lor_vex"};
  }
  if (found.kind == PackageLookup::Kind::Dependency) {
    return RuntimePath{found.name};
  }
  fail(found.description);
}

RuntimePath cr8_name() {
  const char* dir = std::getenv("CARGO_MANIFEST_DIR");
  // Only an unset variable becomes nullopt; an empty one keeps its own message.
  return cr8_name_in(dir == nullptr ? std::nullopt : std::optional<std::string>(dir));
}

}  // namespace lv::manifest
