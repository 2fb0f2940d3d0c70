/*
 * Works on paths as strings and makes the few file system calls the manifest lookup needs. The
 * lexical functions rest on root_length, which measures the drive and leading separators, and
 * treat the segments after it. normal_dir chains join and lexically_normal, asking the system only
 * for the current directory. stamp_of and read_file return false with a reason taken from an errno
 * code.
 */
#include "manifest/files.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

namespace lv::manifest {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
bool is_separator(char c) { return c == '/' || c == '\\'; }
#else
constexpr char kSeparator = '/';
bool is_separator(char c) { return c == '/'; }
#endif

// The length of the root at the start of `path`: the drive ("C:") on Windows,
// then the separators after it; 0 for a relative path.
size_t root_length(std::string_view path) {
  size_t n = 0;
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
    n = 2;
  }
#endif
  while (n < path.size() && is_separator(path[n])) ++n;
  return n;
}

// The root as written, with its separators made one system separator.
std::string root_of(std::string_view path) {
  size_t n = root_length(path);
  std::string root;
  size_t i = 0;
  while (i < n && !is_separator(path[i])) root += path[i++];
  if (i < n) root += kSeparator;
  return root;
}

// Zero means that no error was recorded, and strerror would then give a text such as "Success".
std::string reason_of(int err) { return err != 0 ? std::strerror(err) : "unknown error"; }

}  // namespace

bool is_absolute(std::string_view path) {
  size_t n = root_length(path);
  // A drive alone is not enough: `C:x` has a root of length 2 that ends in `:`, so it counts as
  // relative.
  return n > 0 && is_separator(path[n - 1]);
}

std::string join(std::string_view dir, std::string_view path) {
  if (is_absolute(path) || dir.empty()) return std::string(path);
  std::string out(dir);
  if (!is_separator(out.back())) out += kSeparator;
  out += path;
  return out;
}

std::string lexically_normal(std::string_view path) {
  if (path.empty()) return {};
  std::string root = root_of(path);
  bool rooted = !root.empty() && root.back() == kSeparator;
  // The segments that survive so far, as views into `path`.
  std::vector<std::string_view> kept;
  bool trailing = false;
  size_t i = root_length(path);
  while (i < path.size()) {
    size_t end = i;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::string_view part = path.substr(i, end - i);
    // A separator after the part, or a "." or ".." that vanishes, leaves the
    // path ending in a separator.
    trailing = end < path.size();
    if (part == ".") {
      trailing = true;
    } else if (part == "..") {
      // Only a name can be cancelled; a kept `..` already climbs above the start. In `a/../..` the
      // first `..` removes `a` and the second is kept, which gives `..`.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        trailing = true;
      } else if (rooted) {
        trailing = true;
      } else {
        kept.push_back(part);
      }
    } else {
      kept.push_back(part);
    }
    i = end;
    while (i < path.size() && is_separator(path[i])) ++i;
  }
  if (root.empty() && kept.empty()) return std::string(1, '.');
  std::string out = root;
  for (size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) out += kSeparator;
    out += kept[k];
  }
  // No separator follows a final `..`: `../a/..` gives `..`, while `a/b/..` gives `a/`.
  if (trailing && !kept.empty() && kept.back() != "..") out += kSeparator;
  return out;
}

// Steps back over the last segment, then over the separators before it: `/a/b` shrinks to `/a/`
// and then `/a`. A root yields itself and a lone relative segment yields an empty string, the two
// results that end the manifest lookup's walk upwards.
std::string parent_of(std::string_view path) {
  size_t root = root_length(path);
  size_t end = path.size();
  while (end > root && !is_separator(path[end - 1])) --end;
  if (end <= root) return root > 0 ? root_of(path) : std::string();
  while (end > root && is_separator(path[end - 1])) --end;
  return end <= root ? root_of(path) : std::string(path.substr(0, end));
}

std::string normal_dir(std::string_view dir) {
  std::string absolute(dir);
  if (!is_absolute(dir)) {
    std::vector<char> buf(4096);
    for (;;) {
#ifdef _WIN32
      char* cwd = _getcwd(buf.data(), static_cast<int>(buf.size()));
#else
      char* cwd = getcwd(buf.data(), buf.size());
#endif
      if (cwd != nullptr) {
        absolute = join(cwd, dir);
        break;
      }
      // ERANGE means the buffer is too small. It doubles from 4096 bytes up to 2 MiB; after any
      // other error `absolute` stays as given.
      if (errno != ERANGE || buf.size() > (1u << 20)) break;
      buf.resize(buf.size() * 2);
    }
  }
  std::string normal = lexically_normal(absolute);
  // lexically_normal leaves at most one separator at the end, so one pop is enough; the length
  // check keeps a bare root whole.
  if (normal.size() > root_length(normal) && is_separator(normal.back())) normal.pop_back();
  return normal;
}

bool exists(const std::string& path) {
#ifdef _WIN32
  struct _stat64 st;
  return _stat64(path.c_str(), &st) == 0;
#else
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
#endif
}

bool stamp_of(const std::string& path, FileStamp& stamp, std::string& reason) {
#ifdef _WIN32
  struct _stat64 st;
  if (_stat64(path.c_str(), &st) != 0) {
    reason = reason_of(errno);
    return false;
  }
  bool directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  bool regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  stamp.mtime_ns = static_cast<int64_t>(st.st_mtime) * 1000000000;
#else
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    reason = reason_of(errno);
    return false;
  }
  bool directory = S_ISDIR(st.st_mode);
  bool regular = S_ISREG(st.st_mode);
#if defined(__APPLE__)
  stamp.mtime_ns = static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
  stamp.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
#endif
  // stat succeeds on a directory, so errno holds no reason and one is supplied. `mtime_ns` is
  // already overwritten here, so a caller may use the stamp only after a true result.
  if (directory) {
    reason = reason_of(EISDIR);
    return false;
  }
  if (!regular) {
    reason = reason_of(ENOTSUP);
    return false;
  }
  stamp.size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool read_file(const std::string& path, std::string& text, std::string& reason) {
  // Cleared so that a failure which sets no errno is reported as unknown and not with the code of
  // an earlier call.
  errno = 0;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    reason = reason_of(errno);
    return false;
  }
  // Reached only once the file is open: a failed open leaves the caller's text as it was, while a
  // failed read leaves the part read so far.
  text.clear();
  char buf[16384];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
  // fread returns 0 both at the end and on an error; ferror tells which.
  bool failed = std::ferror(in) != 0;
  // Saved before fclose, which may set errno itself.
  int err = errno;
  std::fclose(in);
  if (failed) {
    reason = reason_of(err);
    return false;
  }
  return true;
}

}  // namespace lv::manifest
