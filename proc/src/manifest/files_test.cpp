#include "manifest/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "manifest/test_tree.h"

namespace lv::manifest {
namespace {

namespace fs = std::filesystem;

// The lexical operations give what std::filesystem gives for the same paths,
// which the manifest lookup was first written with.
TEST(Files, LexicalOperationsAgreeWithFilesystem) {
  const char* paths[] = {
      "/",          "/a",       "/a/",      "/a/b",    "/a/b/",    "/a/./b",     "/a/.",      "/a/..",
      "/a/b/..",    "/a/b/../", "/..",      "/../a",   "//a//b//", "/a/../../b", "a",         "a/",
      "a/..",       "a/../..",  "../a",     "../a/..", "./a",      ".",          "..",        "./",
      "a/./b/../c", "x/../app", "a/b/c/..", "a//b",    "/a/b/c/.", "../../x/",   "a/.././b/",
  };
  for (const char* p : paths) {
    SCOPED_TRACE(p);
    EXPECT_EQ(lexically_normal(p), fs::path(p).lexically_normal().string());
    EXPECT_EQ(is_absolute(p), fs::path(p).is_absolute());
  }
  EXPECT_EQ(lexically_normal(""), "");

  struct Join {
    const char* dir;
    const char* path;
  };
  const Join joins[] = {
      {"/a", "b"}, {"/a/", "b"}, {"/a", "/b"}, {"/a", "../b"}, {"/a", ""}, {"", "b"}, {"a", "b/"}, {"/a", "."},
  };
  for (const Join& j : joins) {
    SCOPED_TRACE(std::string(j.dir) + " | " + j.path);
    EXPECT_EQ(join(j.dir, j.path), (fs::path(j.dir) / j.path).string());
  }

  // Walking up from a normal path without a trailing separator.
  const char* walks[] = {"/", "/a", "/a/b", "/a/b/c", "a/b", "a"};
  for (const char* p : walks) {
    SCOPED_TRACE(p);
    fs::path expect = fs::path(p).parent_path();
    EXPECT_EQ(parent_of(p), expect.string());
  }
}

// A directory is made absolute against the current one and loses a trailing
// separator, so that every spelling of it gives one string.
TEST(Files, NormalDirectories) {
  const std::string cwd = fs::current_path().string();
  struct Case {
    std::string dir;
    std::string expect;
  };
  const Case cases[] = {
      {.dir = "/a/b/", .expect = "/a/b"},
      {.dir = "/a/b/.", .expect = "/a/b"},
      {.dir = "/a/x/../b", .expect = "/a/b"},
      {.dir = "/", .expect = "/"},
      {.dir = "rel/dir/", .expect = (fs::path(cwd) / "rel/dir").string()},
      {.dir = ".", .expect = cwd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(normal_dir(c.dir), c.expect);
  }
}

// Stamps and reads: a regular file has a stamp that changes with its size, and
// what is not a regular file has the system's reason instead.
TEST(Files, StampsAndReads) {
  TestTree tree;
  std::string file = tree.write("dir/file.toml", "a = 1\n").string();
  std::string dir = (tree.root / "dir").string();
  std::string missing = (tree.root / "missing").string();

  FileStamp stamp;
  std::string reason;
  ASSERT_TRUE(stamp_of(file, stamp, reason)) << reason;
  EXPECT_EQ(stamp.size, 6u);
  std::string text;
  ASSERT_TRUE(read_file(file, text, reason)) << reason;
  EXPECT_EQ(text, "a = 1\n");
  EXPECT_TRUE(exists(file));
  EXPECT_TRUE(exists(dir));
  EXPECT_FALSE(exists(missing));

  tree.write("dir/file.toml", "a = 12\n");
  FileStamp changed;
  ASSERT_TRUE(stamp_of(file, changed, reason));
  EXPECT_NE(changed, stamp);

  EXPECT_FALSE(stamp_of(dir, stamp, reason));
  EXPECT_EQ(reason, "Is a directory");
  EXPECT_FALSE(stamp_of(missing, stamp, reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_FALSE(read_file(missing, text, reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_FALSE(read_file(dir, text, reason));
  EXPECT_EQ(reason, "Is a directory");
}

}  // namespace
}  // namespace lv::manifest
