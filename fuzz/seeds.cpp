// lorvex-fuzz-seeds OUT DIR...: the seed corpus of the fuzz targets, taken from
// the Rust files under each DIR (the end-to-end fixtures and the examples):
// the input of every `define!` into OUT/define, of every derive into
// OUT/derive, one file each, as the macro would be handed it (found as
// lor-vex-expand finds invocations). Files that do not lex are passed over.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "extract.h"
#include "source/lexer.h"
#include "source/print.h"

namespace fs = std::filesystem;
using namespace lv;

static std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lorvex-fuzz-seeds OUT DIR...\n");
    return 2;
  }
  const fs::path out = argv[1];
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) {
    for (const auto& entry : fs::recursive_directory_iterator(argv[i])) {
      if (entry.is_regular_file() && entry.path().extension() == ".rs") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::set<std::string> seen;
  size_t written[2] = {0, 0};
  for (const char* kind : {"define", "derive"}) fs::create_directories(out / kind);
  for (const fs::path& file : files) {
    auto lexed = source::lex(read_file(file));
    if (!std::holds_alternative<source::Lexed>(lexed)) continue;
    size_t k = 0;
    for (const expand::Invocation& inv : expand::find_invocations(std::get<source::Lexed>(lexed).tokens)) {
      const bool define = inv.kind == expand::MacroKind::Define;
      std::string text = source::to_rust_text(inv.input);
      if (!seen.insert((define ? "d" : "n") + text).second) continue;
      const fs::path seed =
          out / (define ? "define" : "derive") / (file.stem().string() + "-" + std::to_string(k++) + ".rs");
      std::ofstream(seed, std::ios::binary) << text;
      ++written[define ? 0 : 1];
    }
  }
  std::printf("seeds: %zu define, %zu derive, in %s\n", written[0], written[1], out.string().c_str());
  return 0;
}
