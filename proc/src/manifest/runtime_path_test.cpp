/*
 * Checks how a lookup becomes an identifier or a panic message. Most tests hand a directory to
 * cr8_name_in directly, which keeps them independent of the environment; the last one goes through
 * cr8_name with the variable set and then removed. Failure texts are compared with what
 * lookup_package itself reports.
 */
#include "manifest/runtime_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "host/panic.h"
#include "manifest/manifest.h"
#include "manifest/test_tree.h"

namespace lv::manifest {
namespace {

constexpr std::string_view kPrefix = "lor-vex should be present in `Cargo.toml`: ";

// The panic message of cr8_name_in, or "" when it returns.
std::string panic_of(const std::optional<std::string>& dir) {
  try {
    RuntimePath path = cr8_name_in(dir);
    // Records the failure but does not stop, so the caller still gets a string to compare.
    ADD_FAILURE() << "returned `" << path.ident << "`";
    return "";
  } catch (const host::Panic& panic) {
    return panic.message;
  }
}

struct PathCase {
  std::string_view name;
  std::string manifest;
  std::string_view ident;
};

TEST(RuntimePathName, FromTheManifest) {
  const std::string head = "[package]\nname = \"app\"\n";
  const PathCase cases[] = {
      {.name = "under its own name", .manifest = head + "[dependencies]\nlor-vex = \"0.1\"\n", .ident = "lor_vex"},
      {.name = "renamed", .manifest = head + "[dependencies]\nparser = { package = \"lor-vex\" }\n", .ident = "parser"},
      {.name = "renamed with dashes",
       .manifest = head + "[dev-dependencies]\nmy-lv = { package = \"lor-vex\" }\n",
       .ident = "my_lv"},
      {.name = "the package itself", .manifest = "[package]\nname = \"lor-vex\"\n", .ident = "lor_vex"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << "\n" << c.manifest);
    // A new root for each row, so no cached answer carries over.
    TestTree tree;
    tree.write("Cargo.toml", c.manifest);
    EXPECT_EQ(cr8_name_in(tree.root.string()).ident, c.ident);
  }
}

// The packages of this repository: the runtime is the package, and the macros
// crate (which the runtime depends on) cannot depend on it.
TEST(RuntimePathName, RepositoryManifests) {
  // Reads the real manifests, so renaming the package or moving these directories breaks this
  // test.
  const std::string source = LORVEX_SOURCE_DIR;
  EXPECT_EQ(cr8_name_in(source + "/runtime").ident, "lor_vex");
  EXPECT_TRUE(panic_of(source + "/proc").starts_with(std::string(kPrefix) + "no dependency on package `lor-vex`"));
}

TEST(RuntimePathPanic, Messages) {
  EXPECT_EQ(panic_of(std::nullopt), std::string(kPrefix) + "no `CARGO_MANIFEST_DIR` in the environment");
  EXPECT_EQ(panic_of(""), std::string(kPrefix) + "`CARGO_MANIFEST_DIR` is empty");

  // Every failed lookup: the prefix, then the lookup's own description.
  TestTree tree;
  tree.write("undeclared/Cargo.toml", "[package]\nname = \"app\"\n[dependencies]\nserde = \"1\"\n");
  tree.write("malformed/Cargo.toml", "[package]\nname = \"app\n");
  // "missing" is not written above, which adds an unreadable manifest to the undeclared and
  // malformed ones.
  for (std::string_view dir : {"undeclared", "malformed", "missing"}) {
    SCOPED_TRACE(dir);
    std::string path = (tree.root / dir).string();
    PackageLookup lookup = lookup_package(path, "lor-vex");
    // An ASSERT, because the description compared next is filled only for a failure.
    ASSERT_EQ(lookup.kind, PackageLookup::Kind::Failure);
    EXPECT_EQ(panic_of(path), std::string(kPrefix) + lookup.description);
  }
  EXPECT_EQ(panic_of((tree.root / "malformed").string()), std::string(kPrefix) + "cannot parse `" +
                                                              (tree.root / "malformed/Cargo.toml").string() +
                                                              "`, line 2: unterminated string");
}

// cr8_name reads the directory from the environment (restored afterwards, for
// the tests that follow).
TEST(RuntimePathName, FromTheEnvironment) {
  TestTree tree;
  tree.write("Cargo.toml", "[package]\nname = \"app\"\n[dependencies]\nrt = { package = \"lor-vex\" }\n");

  std::string ident;
  {
    // The inner block ends the override before the results are checked.
    ScopedEnv dir("CARGO_MANIFEST_DIR", tree.root.string());
    ident = cr8_name().ident;
  }
  std::string message;
  {
    ScopedEnv unset("CARGO_MANIFEST_DIR", std::nullopt);
    // If nothing is thrown, message stays empty and the last expectation fails.
    try {
      cr8_name();
    } catch (const host::Panic& panic) {
      message = panic.message;
    }
  }
  EXPECT_EQ(ident, "rt");
  EXPECT_EQ(message, std::string(kPrefix) + "no `CARGO_MANIFEST_DIR` in the environment");
}

}  // namespace
}  // namespace lv::manifest
