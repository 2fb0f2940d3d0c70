// For tests only: a fresh directory tree under the system's temporary directory,
// removed again when the value goes out of scope, and a scoped environment
// variable.
#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace lv::manifest {

struct TestTree {
  std::filesystem::path root;

  TestTree() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    root = std::filesystem::temp_directory_path() /
           ("lorvex-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root);
  }
  TestTree(const TestTree&) = delete;
  TestTree& operator=(const TestTree&) = delete;
  ~TestTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // Writes `text` to `relative` (creating its directories); returns the path.
  std::filesystem::path write(std::string_view relative, std::string_view text) const {
    std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }

  // `text` with every "<root>" replaced by the tree's root path.
  std::string expand(std::string_view text) const {
    std::string out(text);
    for (std::size_t at = out.find("<root>"); at != std::string::npos; at = out.find("<root>", at)) {
      out.replace(at, 6, root.string());
      at += root.string().size();
    }
    return out;
  }
};

// Sets the environment variable `name` to `value`, or removes it (nullopt).
inline void set_env(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes the variable.
  _putenv_s(name, value ? value->c_str() : "");
#else
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

// Sets an environment variable (nullopt: unsets it) for the lifetime of the
// value, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set_env(name, value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { set_env(name_, old_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace lv::manifest
