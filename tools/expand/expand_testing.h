// For the tool's tests: a crate for the manifest lookup, and reading a file.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "manifest/test_tree.h"

namespace lv::expand {

// A crate directory whose manifest declares the runtime (or only the macros,
// so that the lookup fails), set as CARGO_MANIFEST_DIR for the scope.
class TestCrate {
 public:
  enum class Runtime { Declared, Missing };
  explicit TestCrate(Runtime runtime = Runtime::Declared)
      : env_("CARGO_MANIFEST_DIR", write_manifest(tree_, runtime).string()) {}

 private:
  static std::filesystem::path write_manifest(const manifest::TestTree& tree, Runtime runtime) {
    tree.write("Cargo.toml", std::string("[package]\nname = \"app\"\n[dependencies]\n") +
                                 (runtime == Runtime::Declared ? "lor-vex = \"0.1\"\n" : "lor-vex-macros = \"0.1\"\n"));
    return tree.root;
  }
  manifest::TestTree tree_;
  manifest::ScopedEnv env_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace lv::expand
