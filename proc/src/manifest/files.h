// What the manifest lookup needs of the file system, on paths held as strings:
// the lexical path operations (joining, normalising, walking up), a file's
// stamp, reading a whole file. Written on the C library and the system's calls
// rather than on <filesystem>, which cost more to compile than the whole lookup.
//
// Paths are narrow strings as the environment gives them. Separators are "/",
// and on Windows also "\", where a path may start with a drive ("C:"); paths
// built here use the system's separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lv::manifest {

// What tells us a file is unchanged since we read it.
struct FileStamp {
  int64_t mtime_ns = 0;
  uint64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

// True when `path` starts at a root: "/x" (and "\x", "C:\x" on Windows).
bool is_absolute(std::string_view path);

// `path` under `dir`: `path` itself when it is absolute, else the two joined by
// one separator (none added when `dir` is empty or ends with one).
std::string join(std::string_view dir, std::string_view path);

// `path` with "." segments dropped, each "name/.." removed, ".." right after
// the root dropped and repeated separators made one; a trailing separator (or a
// final "." or resolved "..") stays as a trailing separator; "." for nothing.
//   /a/./b/../c/  ->  /a/c/        x/../..  ->  ..        a/..  ->  .
std::string lexically_normal(std::string_view path);

// The directory above `path` (which has no trailing separator): "/a" for "/a/b",
// the root for "/a" and for the root itself, "" for a relative one-segment path.
std::string parent_of(std::string_view path);

// `dir` made absolute against the current directory, normalised, and without a
// trailing separator unless it is the root. As given, normalised, when the
// current directory cannot be had.
std::string normal_dir(std::string_view dir);

// True when something exists at `path`.
bool exists(const std::string& path);

// The stamp of the regular file at `path`; false with the system's reason
// ("No such file or directory", "Is a directory") when there is none.
bool stamp_of(const std::string& path, FileStamp& stamp, std::string& reason);

// The whole file at `path` into `text`; false with the system's reason.
bool read_file(const std::string& path, std::string& text, std::string& reason);

}  // namespace lv::manifest
