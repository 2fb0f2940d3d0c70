// lor-vex-expand FILE.rs...: prints the expansion of every `define!` and
// `#[derive(NamedRule)]` in each file, without the compiler, laid out for
// reading (one item or statement per line, indented by nesting). Errors go to
// stderr as `file:line:col: error: msg` (notes as `note:`), and the exit status
// is then 1; an error at the call site is at the invocation's first token. Files
// are expanded in the order given, each whole, an error in one not stopping the
// others; a directory is refused. The runtime path is looked up as the compiler
// would: in the manifest of CARGO_MANIFEST_DIR, or, when that is unset, of the
// nearest directory above the file that holds a Cargo.toml; where there is none,
// generated code names the runtime `::lor_vex`, as a crate that depends on it
// under its own name does, and a note on stderr says so.
//
//   lor-vex-expand [--repeat N] [--quiet] [--trace] [--diagram] FILE.rs...
//     --repeat N  expand every invocation N times (for timing the core)
//     --quiet     print nothing but errors and the timing line
//     --trace     expand `define!` as with lor-vex's feature `trace`
//     --diagram   print an HTML page of railroad diagrams of every grammar
//                 instead (diagram_command.h); of one file only
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "diagram_command.h"
#include "expansion.h"
#include "extract.h"
#include "pretty.h"
#include "source/lexer.h"
#include "source/print.h"

namespace fs = std::filesystem;
using namespace lv;

namespace {

struct Options {
  std::vector<std::string> files;
  long repeat = 1;
  bool quiet = false;
  bool diagram = false;
  codegen::Tracing tracing = codegen::Tracing::Off;
};

int usage() {
  std::cerr << "usage: lor-vex-expand [--repeat N] [--quiet] [--trace] [--diagram] FILE.rs...\n";
  return 2;
}

void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// The nearest directory above `file` that holds a Cargo.toml, or nothing.
std::optional<fs::path> manifest_dir_of(const fs::path& file) {
  std::error_code ec;
  for (fs::path dir = fs::absolute(file, ec).parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / "Cargo.toml", ec)) return dir;
    if (dir == dir.root_path()) break;
  }
  return std::nullopt;
}

// A manifest that depends on lor-vex under its own name, in a directory of its
// own, for files that have none above them; removed when the tool ends.
class DefaultManifest {
 public:
  DefaultManifest() = default;
  DefaultManifest(const DefaultManifest&) = delete;
  DefaultManifest& operator=(const DefaultManifest&) = delete;
  ~DefaultManifest() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Its directory, made on first use; nothing when it cannot be made.
  std::optional<fs::path> dir() {
    if (!dir_.empty()) return dir_;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return std::nullopt;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path dir = base / ("lor-vex-expand-" + std::to_string(stamp) + "-" + std::to_string(attempt));
      if (!fs::create_directory(dir, ec)) continue;
      std::ofstream manifest(dir / "Cargo.toml");
      manifest << "[package]\nname = \"expanded\"\n[dependencies]\nlor-vex = \"*\"\n";
      if (!manifest) {
        fs::remove_all(dir, ec);
        return std::nullopt;
      }
      dir_ = dir;
      return dir_;
    }
    return std::nullopt;
  }

 private:
  fs::path dir_;
};

// Points CARGO_MANIFEST_DIR at the manifest that the crate of `file` would be
// compiled with.
void set_manifest_dir(const std::string& file, DefaultManifest& fallback) {
  if (std::optional<fs::path> dir = manifest_dir_of(file)) {
    set_env("CARGO_MANIFEST_DIR", dir->string());
    return;
  }
  std::optional<fs::path> dir = fallback.dir();
  if (!dir) return;  // the lookup fails and says why
  set_env("CARGO_MANIFEST_DIR", dir->string());
  std::cerr << file << ": note: no Cargo.toml in the directories above the file: the runtime is named `::lor_vex`\n";
}

// Expands every invocation of `file`, with the manifest above it unless
// `fallback` is null (the caller set CARGO_MANIFEST_DIR); false when the file
// could not be read or an invocation failed.
bool expand_file(const std::string& file, const Options& opt, DefaultManifest* fallback, size_t& invocation_count) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) {
    std::cerr << file << ": error: is a directory; give the .rs files to expand\n";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << file << ": error: cannot read the file\n";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string source = text.str();
  if (fallback != nullptr) set_manifest_dir(file, *fallback);

  auto lexed = source::lex(source);
  if (auto* err = std::get_if<source::LexError>(&lexed)) {
    std::cerr << file << ":" << err->pos.line << ":" << err->pos.col << ": error: " << err->message << "\n";
    return false;
  }
  const source::Lexed& lexed_file = std::get<source::Lexed>(lexed);
  auto invocations = expand::find_invocations(lexed_file.tokens);
  if (opt.diagram) return expand::draw_diagrams(file, lexed_file, invocations, std::cout, std::cerr) == 0;
  invocation_count += invocations.size();

  bool ok = true;
  for (const expand::Invocation& inv : invocations) {
    host::SpanTable spans(lexed_file.map.size());
    host::Outcome o = expand::run_invocation(inv, spans, opt.tracing);
    for (long r = 1; r < opt.repeat; ++r) {
      spans = host::SpanTable(lexed_file.map.size());
      o = expand::run_invocation(inv, spans, opt.tracing);
    }
    expand::Expansion e = expand::resolve(inv, lexed_file.map, spans, o);
    if (!e.ok()) {
      for (const expand::Message& m : e.messages) std::cerr << expand::format_message(file, m) << "\n";
      ok = false;
    } else if (!opt.quiet) {
      source::SourcePos at = expand::position(lexed_file.map, spans, inv.site, inv.site);
      std::cout << "// " << expand::macro_name(inv.kind) << " at " << file << ":" << at.line << ":" << at.col << "\n"
                << expand::pretty_rust(e.tokens) << "\n\n";
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      opt.repeat = std::strtol(argv[++i], nullptr, 10);
      if (opt.repeat < 1) return usage();
    } else if (a == "--quiet") {
      opt.quiet = true;
    } else if (a == "--trace") {
      opt.tracing = codegen::Tracing::On;
    } else if (a == "--diagram") {
      opt.diagram = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      opt.files.push_back(a);
    }
  }
  if (opt.files.empty()) return usage();
  if (opt.diagram && opt.files.size() > 1) {
    std::cerr << "lor-vex-expand: --diagram takes one file: a page is one file's\n";
    return usage();
  }

  // Read once: what the caller set holds for every file; otherwise each file
  // gets the manifest above it.
  const bool manifest_dir_given = std::getenv("CARGO_MANIFEST_DIR") != nullptr;
  DefaultManifest fallback;
  int status = 0;
  size_t invocation_count = 0;
  auto started = std::chrono::steady_clock::now();
  for (const std::string& file : opt.files) {
    if (!expand_file(file, opt, manifest_dir_given ? nullptr : &fallback, invocation_count)) status = 1;
  }
  if (opt.repeat > 1 || opt.quiet) {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::cerr << invocation_count << " invocation(s) x " << opt.repeat << ": " << ms << " ms\n";
  }
  return status;
}
