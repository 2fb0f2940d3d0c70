// For tests only: a fresh directory tree under the system's temporary directory,
// removed again when the value goes out of scope.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace lv::runtime {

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

}  // namespace lv::runtime
