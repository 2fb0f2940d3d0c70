/*
 * Checks the manifest lookup from the outside, through real Cargo.toml files in temporary trees.
 * Each test writes manifests, calls lookup_package with a directory and a package name, and
 * compares the answer after show has turned it into one line of text. The first two tests cover
 * what the answer is for a given set of files and a given spelling of the directory. The cache
 * tests keep one tree and change its files between or during lookups; there the order of write,
 * time stamp and lookup is what is being tested, because a stale answer is told from a fresh one
 * only by those steps.
 */
#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "manifest/test_tree.h"

namespace lv::manifest {
namespace {

namespace fs = std::filesystem;

struct File {
  std::string_view path;
  // An owned string, because most cases build the text at run time by appending to the common
  // package head; a view would dangle once that temporary is gone. The path can be a view, as the
  // paths are string literals.
  std::string text;
};

// The answer written as text: "self", "dep NAME" or "fail DESCRIPTION".
std::string show(const PackageLookup& answer) {
  // The switch has no default, so a compiler that checks enum switches can point here when a kind
  // is added. Failure leaves the switch and shares the final return, which gives the function a
  // result on every path.
  switch (answer.kind) {
    case PackageLookup::Kind::IsCrate:
      return "self";
    case PackageLookup::Kind::Dependency:
      return "dep " + answer.name;
    case PackageLookup::Kind::Failure:
      break;
  }
  return "fail " + answer.description;
}

// One row of the table below. The rows use designated initializers, which must follow the order of
// the fields here, so moving a field means reordering the rows. A row that leaves out the
// directory gets "app".
struct LookupCase {
  std::string_view name;
  // Written in this order before the lookup. The list may be empty, which leaves just the bare
  // root directory of the tree.
  std::vector<File> files;
  // The manifest directory, relative to the tree.
  std::string_view dir = "app";
  // "self", "dep NAME", or "fail " and the start of the description ("<root>"
  // standing for the tree's path).
  std::string_view expect;
};

constexpr std::string_view kApp = "[package]\nname = \"app\"\nversion = \"0.1.0\"\n";

TEST(ManifestLookup, Answers) {
  // A std::string copy, since a string_view cannot be joined to a literal with "+".
  const std::string app(kApp);
  // Several rows hold near misses. In "a longer name is another package" the key `lor_vex` must
  // not match `lor-vex`: names are compared as written, and only the answer has its dashes turned
  // into underscores, as `my-parser` giving `my_parser` shows. In "the package key beats the key's
  // own name" the first key is passed over because its field says `other`, so `real` wins. The
  // precedence rows put the losing table first in the text, so a lookup that simply took the first
  // match in the file would fail them.
  const LookupCase cases[] = {
      // Declared directly.
      {.name = "version string",
       .files = {{"app/Cargo.toml", app + "[dependencies]\nserde = \"1\"\nlor-vex = \"0.1\"\n"}},
       .expect = "dep lor_vex"},
      {.name = "path table",
       .files = {{"app/Cargo.toml", app + "[dependencies]\nlor-vex = { path = \"../runtime\" }\n"}},
       .expect = "dep lor_vex"},
      {.name = "dependency table of its own",
       .files = {{"app/Cargo.toml", app + "[dependencies.lor-vex]\nversion = \"0.1\"\n"}},
       .expect = "dep lor_vex"},
      {.name = "renamed",
       .files = {{"app/Cargo.toml", app + "[dependencies]\nparser = { package = \"lor-vex\", path = \"..\" }\n"}},
       .expect = "dep parser"},
      {.name = "renamed with a dash",
       .files = {{"app/Cargo.toml", app + "[dependencies]\nmy-parser = { package = \"lor-vex\" }\n"}},
       .expect = "dep my_parser"},
      {.name = "renamed in a dotted key",
       .files = {{"app/Cargo.toml", app + "[dependencies]\nlv.package = \"lor-vex\"\nlv.version = \"0.1\"\n"}},
       .expect = "dep lv"},
      {.name = "the package key beats the key's own name",
       .files = {{"app/Cargo.toml",
                  app + "[dependencies]\nlor-vex = { package = \"other\" }\nreal = { package = \"lor-vex\" }\n"}},
       .expect = "dep real"},
      {.name = "key named after it but another package",
       .files = {{"app/Cargo.toml", app + "[dependencies]\nlor-vex = { package = \"not-it\" }\n"}},
       .expect = "fail no dependency on package `lor-vex` in `<root>/app/Cargo.toml`"},
      {.name = "a longer name is another package",
       .files = {{"app/Cargo.toml", app + "[dependencies]\nlor-vex-macros = \"0.1\"\nlor_vex = \"0.1\"\n"}},
       .expect = "fail no dependency on package `lor-vex`"},
      // Other kinds of dependency.
      {.name = "dev",
       .files = {{"app/Cargo.toml", app + "[dev-dependencies]\nlv = { package = \"lor-vex\" }\n"}},
       .expect = "dep lv"},
      {.name = "dev, old spelling",
       .files = {{"app/Cargo.toml", app + "[dev_dependencies]\nlor-vex = \"0.1\"\n"}},
       .expect = "dep lor_vex"},
      {.name = "build",
       .files = {{"app/Cargo.toml", app + "[build-dependencies]\nb = { package = \"lor-vex\" }\n"}},
       .expect = "dep b"},
      {.name = "build, old spelling",
       .files = {{"app/Cargo.toml", app + "[build_dependencies]\nb = { package = \"lor-vex\" }\n"}},
       .expect = "dep b"},
      {.name = "target",
       .files = {{"app/Cargo.toml", app + "[target.'cfg(unix)'.dependencies]\nunix-lv = { package = \"lor-vex\" }\n"}},
       .expect = "dep unix_lv"},
      {.name = "target dev",
       .files = {{"app/Cargo.toml",
                  app + "[target.\"x86_64-pc-windows-msvc\".dev-dependencies]\nw = { package = \"lor-vex\" }\n"}},
       .expect = "dep w"},
      {.name = "target build",
       .files = {{"app/Cargo.toml", app + "[target.'cfg(windows)'.build-dependencies]\nlor-vex = \"0.1\"\n"}},
       .expect = "dep lor_vex"},
      // Which declaration wins.
      {.name = "dependencies before dev, whatever the order in the file",
       .files = {{"app/Cargo.toml", app + "[dev-dependencies]\nd = { package = \"lor-vex\" }\n"
                                          "[build-dependencies]\nb = { package = \"lor-vex\" }\n"
                                          "[dependencies]\nn = { package = \"lor-vex\" }\n"}},
       .expect = "dep n"},
      {.name = "dev before build",
       .files = {{"app/Cargo.toml", app + "[build-dependencies]\nb = { package = \"lor-vex\" }\n"
                                          "[dev-dependencies]\nd = { package = \"lor-vex\" }\n"}},
       .expect = "dep d"},
      {.name = "top level before target",
       .files = {{"app/Cargo.toml", app + "[target.'cfg(unix)'.dependencies]\nt = { package = \"lor-vex\" }\n"
                                          "[dependencies]\nn = { package = \"lor-vex\" }\n"}},
       .expect = "dep n"},
      {.name = "target dependencies before dev",
       .files = {{"app/Cargo.toml", app + "[dev-dependencies]\nd = { package = \"lor-vex\" }\n"
                                          "[target.'cfg(unix)'.dependencies]\nt = { package = \"lor-vex\" }\n"}},
       .expect = "dep t"},
      // Inherited from the workspace.
      {.name = "workspace, dotted",
       .files = {{"Cargo.toml",
                  "[workspace]\nmembers = [\"app\"]\n[workspace.dependencies]\nlor-vex = { path = \"rt\" }\n"},
                 {"app/Cargo.toml", app + "[dependencies]\nlor-vex.workspace = true\n"}},
       .expect = "dep lor_vex"},
      {.name = "workspace, inline",
       .files = {{"Cargo.toml", "[workspace]\n[workspace.dependencies]\nlor-vex = \"0.1\"\n"},
                 {"app/Cargo.toml", app + "[dependencies]\nlor-vex = { workspace = true, features = [] }\n"}},
       .expect = "dep lor_vex"},
      {.name = "workspace, renamed at the root",
       .files = {{"Cargo.toml",
                  "[workspace]\n[workspace.dependencies]\np = { package = \"lor-vex\", path = \"rt\" }\n"},
                 {"app/Cargo.toml", app + "[dependencies]\nserde.workspace = true\np = { workspace = true }\n"}},
       .expect = "dep p"},
      {.name = "workspace, two levels up past a plain package",
       .files = {{"Cargo.toml", "[workspace]\n[workspace.dependencies]\np = { package = \"lor-vex\" }\n"},
                 {"crates/Cargo.toml", "[package]\nname = \"middle\"\n"},
                 {"crates/app/Cargo.toml", app + "[dev-dependencies]\np.workspace = true\n"}},
       .dir = "crates/app",
       .expect = "dep p"},
      {.name = "workspace named by package.workspace",
       .files = {{"ws/Cargo.toml", "[workspace]\n[workspace.dependencies]\nq = { package = \"lor-vex\" }\n"},
                 {"elsewhere/app/Cargo.toml",
                  "[package]\nname = \"app\"\nworkspace = \"../../ws\"\n[dependencies]\nq.workspace = true\n"}},
       .dir = "elsewhere/app",
       .expect = "dep q"},
      {.name = "workspace root is the manifest itself",
       .files = {{"app/Cargo.toml", app + "[workspace]\n[workspace.dependencies]\np = { package = \"lor-vex\" }\n"
                                          "[dependencies]\np.workspace = true\n"}},
       .expect = "dep p"},
      {.name = "the member's package key decides",
       .files = {{"Cargo.toml", "[workspace]\n[workspace.dependencies]\nq = \"1\"\n"},
                 {"app/Cargo.toml", app + "[dependencies]\nq = { workspace = true, package = \"lor-vex\" }\n"}},
       .expect = "dep q"},
      {.name = "workspace says it is another package",
       .files = {{"Cargo.toml", "[workspace]\n[workspace.dependencies]\nlor-vex = { package = \"not-it\" }\n"},
                 {"app/Cargo.toml", app + "[dependencies]\nlor-vex.workspace = true\n"}},
       .expect = "fail no dependency on package `lor-vex` in `<root>/app/Cargo.toml`"},
      {.name = "workspace does not declare it",
       .files = {{"Cargo.toml", "[workspace]\n[workspace.dependencies]\nserde = \"1\"\n"},
                 {"app/Cargo.toml", app + "[dependencies]\nlor-vex.workspace = true\n"}},
       .expect = "fail dependency `lor-vex` of `<root>/app/Cargo.toml` is inherited from the workspace, but "
                 "`[workspace.dependencies]` in `<root>/Cargo.toml` does not declare it"},
      {.name = "workspace root malformed",
       .files = {{"Cargo.toml", "[workspace]\n[workspace.dependencies]\np = {\n"},
                 {"app/Cargo.toml", app + "[dependencies]\np.workspace = true\n"}},
       .expect = "fail dependency `p` of `<root>/app/Cargo.toml` is inherited from the workspace, but cannot parse "
                 "`<root>/Cargo.toml`, line 3: unterminated inline table"},
      {.name = "no workspace root above",
       .files = {{"app/Cargo.toml", app + "[dependencies]\nlor-vex.workspace = true\n"}},
       .expect = "fail dependency `lor-vex` of `<root>/app/Cargo.toml` is inherited from the workspace, but no "
                 "workspace root for `<root>/app/Cargo.toml`"},
      {.name = "package.workspace names a directory without a workspace",
       .files = {{"ws/Cargo.toml", "[package]\nname = \"ws\"\n"},
                 {"app/Cargo.toml",
                  "[package]\nname = \"app\"\nworkspace = \"../ws\"\n[dependencies]\nx.workspace = true\n"}},
       .expect = "fail dependency `x` of `<root>/app/Cargo.toml` is inherited from the workspace, but "
                 "`<root>/ws/Cargo.toml`, named by `package.workspace` in `<root>/app/Cargo.toml`, has no "
                 "`[workspace]` table"},
      // The package itself.
      {.name = "the package itself",
       .files = {{"app/Cargo.toml",
                  "[package]\nname = \"lor-vex\"\n[dependencies]\nlor-vex-macros = { path = \"../proc\" }\n"}},
       .expect = "self"},
      {.name = "the package itself, also in a workspace",
       .files = {{"Cargo.toml", "[workspace]\nmembers = [\"app\"]\n"},
                 {"app/Cargo.toml", "[package]\nname = \"lor-vex\"\nversion.workspace = true\n"}},
       .expect = "self"},
      // Failures.
      {.name = "no manifest",
       .files = {{"app/README", "x"}},
       .expect = "fail cannot read `<root>/app/Cargo.toml`: No such file or directory"},
      {.name = "no directory",
       .files = {},
       .dir = "nowhere",
       .expect = "fail cannot read `<root>/nowhere/Cargo.toml`: No such file or directory"},
      {.name = "manifest is a directory",
       .files = {{"app/Cargo.toml/x", ""}},
       .expect = "fail cannot read `<root>/app/Cargo.toml`: "},
      {.name = "malformed",
       .files = {{"app/Cargo.toml", app + "[dependencies]\nlor-vex = { path = \"..\" \n"}},
       .expect = "fail cannot parse `<root>/app/Cargo.toml`, line 5: unterminated inline table"},
      {.name = "not declared",
       .files = {{"app/Cargo.toml", app + "[dependencies]\nserde = \"1\"\n"}},
       .expect = "fail no dependency on package `lor-vex` in `<root>/app/Cargo.toml` (looked in `[dependencies]`, "
                 "`[dev-dependencies]`, `[build-dependencies]` and their `[target.*]` forms)"},
      {.name = "no dependencies at all",
       .files = {{"app/Cargo.toml", app}},
       .expect = "fail no dependency on package `lor-vex` in `<root>/app/Cargo.toml`"},
  };
  for (const LookupCase& c : cases) {
    // A fresh tree for each case, so no file of an earlier case can be found by the search for a
    // workspace root, and no cached answer can apply, since the manifest path differs each time.
    TestTree tree;
    std::string listing;
    for (const File& f : c.files) {
      // Parent directories are made on the way, and two cases build on that: `app/Cargo.toml/x`
      // turns Cargo.toml itself into a directory, and `app/README` gives a package directory that
      // has no manifest.
      tree.write(f.path, f.text);
      listing += "--- " + std::string(f.path) + "\n" + f.text;
    }
    // Stays in force until the end of this round of the loop, so a failed check below prints the
    // case's name and its files. It has to come after the loop that fills the listing, because the
    // message is built here.
    SCOPED_TRACE(testing::Message() << c.name << "\n" << listing);
    std::string got = show(lookup_package((tree.root / c.dir).string(), "lor-vex"));
    // The root has a random name, so the expected text can only be completed once the tree exists.
    std::string expect = tree.expand(c.expect);
    // Failures are compared by their start only, so a case can stop before a part that varies.
    // "manifest is a directory" ends after the colon and leaves the system's reason open. The
    // other answers must match in full; otherwise `dep p` would also accept `dep parser`.
    if (expect.starts_with("fail ")) {
      EXPECT_TRUE(got.starts_with(expect)) << "got:    " << got << "\nexpect: " << expect << "...";
    } else {
      EXPECT_EQ(got, expect);
    }
  }
}

// The directory may be spelled with a trailing separator or with "." and "..".
TEST(ManifestLookup, DirectorySpellings) {
  TestTree tree;
  tree.write("app/Cargo.toml", std::string(kApp) + "[dependencies]\nlv = { package = \"lor-vex\" }\n");
  // No directory `x` is created, so on a POSIX system the path `x/../app` does not resolve as it
  // stands. The expected answer therefore needs `x/..` to be dropped from the path's text before
  // the manifest is opened.
  for (const fs::path& dir : {tree.root / "app/", tree.root / "app/.", tree.root / "x/../app"}) {
    SCOPED_TRACE(dir.string());
    EXPECT_EQ(show(lookup_package(dir.string(), "lor-vex")), "dep lv");
  }
}

// Sets an absolute time rather than adding to the present one, so a test can also put an old stamp
// back. Callers move in whole seconds from a recorded start: two quick writes may otherwise get
// the same stamp on a file system with coarse times.
void bump_mtime(const fs::path& path, fs::file_time_type to) { fs::last_write_time(path, to); }

// Answers follow the file: a change (seen as a new modification time) gives the
// fresh answer; an unchanged stamp keeps the cached one.
TEST(ManifestCache, FollowsTheManifest) {
  TestTree tree;
  std::string head(kApp);
  // The keys `aa`, `bb`, `cc` and `dd` are all two letters long, so these versions of the manifest
  // have the same size and only the modification time can tell them apart.
  fs::path manifest = tree.write("app/Cargo.toml", head + "[dependencies]\naa = { package = \"lor-vex\" }\n");
  fs::file_time_type first = fs::last_write_time(manifest);
  EXPECT_EQ(show(lookup_package((tree.root / "app").string(), "lor-vex")), "dep aa");

  // Same size, same modification time: the cache still answers.
  tree.write("app/Cargo.toml", head + "[dependencies]\nbb = { package = \"lor-vex\" }\n");
  // The write has just given the file a new time; putting the first one back makes the stamp equal
  // to the cached one although the text now says `bb`. The answer `dep aa` then proves that the
  // file was not read again.
  bump_mtime(manifest, first);
  EXPECT_EQ(show(lookup_package((tree.root / "app").string(), "lor-vex")), "dep aa");

  // The text is not touched here, only its time, so the change of answer to `dep bb` comes from
  // the stamp alone.
  bump_mtime(manifest, first + std::chrono::seconds(1));
  EXPECT_EQ(show(lookup_package((tree.root / "app").string(), "lor-vex")), "dep bb");

  // A malformed manifest, then fixed.
  tree.write("app/Cargo.toml", head + "[dependencies\n");
  bump_mtime(manifest, first + std::chrono::seconds(2));
  // The unclosed header gives a failure, and the next step checks that this failure does not
  // outlive the repair of the file.
  EXPECT_TRUE(show(lookup_package((tree.root / "app").string(), "lor-vex")).starts_with("fail cannot parse"));
  tree.write("app/Cargo.toml", head + "[dependencies]\ncc = { package = \"lor-vex\" }\n");
  bump_mtime(manifest, first + std::chrono::seconds(3));
  EXPECT_EQ(show(lookup_package((tree.root / "app").string(), "lor-vex")), "dep cc");

  // Removed, then back.
  fs::remove(manifest);
  // The last good answer was `dep cc`; it must not be given for a file that is gone.
  EXPECT_TRUE(show(lookup_package((tree.root / "app").string(), "lor-vex")).starts_with("fail cannot read"));
  // The key `dd` also serves the last check, which asks for a package called `dd`. The key's
  // `package` field says `lor-vex`, so its own name does not count and that lookup must fail.
  tree.write("app/Cargo.toml", head + "[dependencies]\ndd = { package = \"lor-vex\" }\n");
  EXPECT_EQ(show(lookup_package((tree.root / "app").string(), "lor-vex")), "dep dd");

  // Another package name is another question.
  EXPECT_TRUE(
      show(lookup_package((tree.root / "app").string(), "dd")).starts_with("fail no dependency on package `dd`"));
}

// A change to the workspace root alone also gives the fresh answer.
TEST(ManifestCache, FollowsTheWorkspaceRoot) {
  TestTree tree;
  fs::path root = tree.write("Cargo.toml", "[workspace]\n[workspace.dependencies]\np = { package = \"lor-vex\" }\n");
  // Has neither a `[workspace]` table nor `package.workspace`, so the root is found by going up
  // one directory. This file is not written again: a cache that compared only the member's stamp
  // would go on answering `dep p`.
  tree.write("app/Cargo.toml", std::string(kApp) + "[dependencies]\np.workspace = true\n");
  fs::file_time_type first = fs::last_write_time(root);
  EXPECT_EQ(show(lookup_package((tree.root / "app").string(), "lor-vex")), "dep p");

  tree.write("Cargo.toml", "[workspace]\n[workspace.dependencies]\np = { package = \"not-it\" }\n");
  // The member still inherits `p`, but the root now says that `p` is another package, so the fresh
  // answer is a failure and not another name.
  bump_mtime(root, first + std::chrono::seconds(1));
  EXPECT_TRUE(show(lookup_package((tree.root / "app").string(), "lor-vex")).starts_with("fail no dependency"));
}

// Several threads asking at once, while the manifest is replaced (atomically,
// same content, new modification time) over and over, all get the right answer.
TEST(ManifestCache, ConcurrentLookups) {
  TestTree tree;
  // The text stays the same through all replacements, so `dep shared` is the one right answer at
  // any moment, whichever version a thread happens to see.
  const std::string text = std::string(kApp) + "[dependencies]\nshared = { package = \"lor-vex\" }\n";
  const int kManifests = 4;
  for (int m = 0; m < kManifests; ++m) {
    tree.write("m" + std::to_string(m) + "/Cargo.toml",
               std::string(kApp) + "[dependencies]\nlv" + std::to_string(m) + " = { package = \"lor-vex\" }\n");
  }
  fs::path replaced = tree.write("shared/Cargo.toml", text);
  fs::file_time_type start = fs::last_write_time(replaced);

  // One list for each of the eight threads. A thread appends only to its own, and the outer vector
  // is not resized while they run, so no lock is needed.
  std::vector<std::vector<std::string>> wrong(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    // The index is captured by value because the loop goes on changing it; the tree and the lists
    // are captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&tree, &wrong, t] {
      for (int i = 0; i < 200; ++i) {
        // Staggers the threads over the four manifests: thread 0 starts at m0, thread 5 at m1, and
        // threads 0 and 4 ask for the same one in step. Each thread comes to each manifest 50
        // times, so first lookups and cached ones mix.
        int m = (i + static_cast<int>(t)) % kManifests;
        std::string got = show(lookup_package((tree.root / ("m" + std::to_string(m))).string(), "lor-vex"));
        if (got != "dep lv" + std::to_string(m)) {
          wrong[t].push_back(got);
        }
        got = show(lookup_package((tree.root / "shared").string(), "lor-vex"));
        if (got != "dep shared") {
          wrong[t].push_back(got);
        }
      }
    });
  }
  // Counts from 1, because adding 0 seconds would give the replacement the stamp of the original
  // file.
  for (int i = 1; i <= 100; ++i) {
    // Prepared under another name in the same directory, then renamed over the manifest. Writing
    // in place would empty the file first, and a thread could read it half written. The time is
    // set before the rename, so the new file appears with its final stamp.
    fs::path next = tree.write("shared/next.toml", text);
    fs::last_write_time(next, start + std::chrono::seconds(i));
    fs::rename(next, replaced);
  }
  for (std::thread& thread : threads) {
    // Must come before the lists are read, and before the tree is removed at the end of the test.
    thread.join();
  }
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    // Calling front() on an empty list would be undefined, but the streamed message is evaluated
    // only when the check fails, and then the list has at least one entry.
    EXPECT_TRUE(wrong[t].empty()) << "thread " << t << " got " << wrong[t].size()
                                  << " wrong answers, first: " << wrong[t].front();
  }
}

}  // namespace
}  // namespace lv::manifest
