#include "fuzz_entry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "output_check.h"
#include "source/lexer.h"
#include "token_mutator.h"

// libFuzzer's own mutation of the bytes.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace lv::fuzz {

namespace {

struct Stats {
  const char* target = "";
  std::string crate_dir;
  uint64_t inputs = 0;
  uint64_t lexed = 0;
  uint64_t expansions = 0;
  uint64_t read_errors = 0;  // the compile-error form
  uint64_t diagnostics = 0;
};
Stats stats;

// Inputs that expanded, a sample of at most kKept of those up to kKeptSize
// bytes: a third of the mutations start from one of them. Random edits mostly
// break an input, and the corpus fills with inputs that fail in new ways;
// without these, few inputs would get past the parser to the code generator.
// Small ones only: a large grammar's expansion costs many small ones' runs.
constexpr size_t kKept = 256;
constexpr size_t kKeptSize = 1024;
std::vector<std::string> expanded;
uint64_t expanded_seen = 0;

void keep_expanded(std::string_view text) {
  if (text.size() > kKeptSize) return;
  ++expanded_seen;
  if (expanded.size() < kKept) {
    expanded.emplace_back(text);
  } else if (uint64_t slot = (expanded_seen * 0x9E3779B97F4A7C15ull) % expanded_seen; slot < kKept) {
    expanded[slot] = std::string(text);
  }
}

void at_exit() {
  using ull = unsigned long long;
  if (stats.inputs > 0) {
    std::fprintf(stderr,
                 "lor-vex %s fuzz: %llu inputs, %llu lexed (%.1f%%); outcomes: %llu expansions, %llu read errors, "
                 "%llu diagnostics\n",
                 stats.target, ull{stats.inputs}, ull{stats.lexed},
                 100.0 * static_cast<double>(stats.lexed) / static_cast<double>(stats.inputs), ull{stats.expansions},
                 ull{stats.read_errors}, ull{stats.diagnostics});
  }
  std::error_code ignored;
  if (!stats.crate_dir.empty()) std::filesystem::remove_all(stats.crate_dir, ignored);
}

// The output is the compile-error form: `:: core :: compile_error ! {..}`.
bool is_compile_error(const LvOutput& out) {
  if (out.n_tokens < 6 || out.tokens[5].kind != host::OutKind::Ident) return false;
  return std::string_view(out.text + out.tokens[5].a, out.tokens[5].b) == "compile_error";
}

bool lexes(std::string_view text) { return std::holds_alternative<source::Lexed>(source::lex(text)); }

size_t put(const std::string& text, uint8_t* out, size_t max_size) {
  if (text.size() > max_size) return 0;
  std::memcpy(out, text.data(), text.size());
  return text.size();
}

}  // namespace

void initialize(const char* target) {
  stats.target = target;
  std::string dir = (std::filesystem::temp_directory_path() / "lorvex-fuzz-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("lor-vex fuzz: mkdtemp");
    std::abort();
  }
  stats.crate_dir = dir;
  std::ofstream(std::filesystem::path(dir) / "Cargo.toml")
      << "[package]\nname = \"fuzzed\"\n[dependencies]\nlor-vex = \"0.1\"\n";
  setenv("CARGO_MANIFEST_DIR", dir.c_str(), 1);
  std::atexit(at_exit);
}

int run_input(const uint8_t* data, size_t size, host::MacroBody body) {
  ++stats.inputs;
  auto lexed = source::lex(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!std::holds_alternative<source::Lexed>(lexed)) return -1;
  ++stats.lexed;
  const source::Lexed& l = std::get<source::Lexed>(lexed);
  const LvInput in{l.tokens.tokens().data(), l.tokens.size(), l.tokens.arena().data(), l.tokens.arena().size(),
                   l.map.size()};
  LvOutput* out = host::run_entry(&in, body);
  if (out == nullptr) {
    std::fprintf(stderr, "lor-vex fuzz: the entry returned no output\n");
    std::abort();
  }
  if (std::optional<std::string> problem = output_problem(in, *out)) {
    std::fprintf(stderr, "lor-vex fuzz: %s\n", problem->c_str());
    std::abort();
  }
  if (out->kind == LV_DIAGNOSTICS) {
    ++stats.diagnostics;
  } else if (is_compile_error(*out)) {
    ++stats.read_errors;
  } else {
    ++stats.expansions;
    keep_expanded(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  host::free_output(out);
  return 0;
}

size_t mutate(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // One time in eight, libFuzzer's byte mutation (with its dictionary and
  // the comparisons it has seen), when what it makes lexes.
  if (seed % 8 == 0) {
    std::string copy(text);
    copy.resize(max_size);
    size_t n = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(copy.data()), size, max_size);
    if (lexes(std::string_view(copy.data(), n))) {
      std::memcpy(data, copy.data(), n);
      return n;
    }
  }
  if (!expanded.empty() && seed % 3 == 1) {
    const std::string& base = expanded[(seed / 3) % expanded.size()];
    if (std::optional<std::string> m = mutate_tokens(base, text, seed, max_size)) return put(*m, data, max_size);
  }
  if (std::optional<std::string> m = mutate_tokens(text, {}, seed, max_size)) return put(*m, data, max_size);
  // An input that does not lex (libFuzzer cuts inputs down to its current
  // length limit): the mutant of one that expanded instead.
  if (!expanded.empty() && !lexes(text)) {
    const std::string& base = expanded[seed % expanded.size()];
    if (std::optional<std::string> m = mutate_tokens(base, {}, seed, max_size)) return put(*m, data, max_size);
  }
  // No token edit applied (a tiny input, or one that does not lex): byte
  // mutations of it until one lexes, else the input as it was.
  const std::string original(text);
  std::string copy;
  for (int tries = 0; tries < 8; ++tries) {
    copy = original;
    copy.resize(max_size);
    size_t n = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(copy.data()), original.size(), max_size);
    if (lexes(std::string_view(copy.data(), n))) {
      std::memcpy(data, copy.data(), n);
      return n;
    }
  }
  return size;
}

size_t cross_over(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size, uint8_t* out, size_t max_size,
                  unsigned seed) {
  const std::string_view first(reinterpret_cast<const char*>(a), a_size);
  const std::string_view second(reinterpret_cast<const char*>(b), b_size);
  if (std::optional<std::string> m = cross_tokens(first, second, seed, max_size)) return put(*m, out, max_size);
  // Nothing to splice: the first input as it is (it fits, libFuzzer made it).
  return put(std::string(first), out, max_size);
}

}  // namespace lv::fuzz
